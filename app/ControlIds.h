#pragma once

// The main dialog's control ids, one name for each number. Pages that show the same control (the
// Log Out button, the side picture, the titles of the notice pages) use the same id for it, so a
// name says what the control is wherever it stands; an id never names two different controls. The
// dialogs of their own (About, the prompts, the credential dialogs, the device settings page) keep
// their ids beside their classes.

#include "platform/win/WinTypes.h"

// ---- on every page ----
inline constexpr UINT kCtlGreeting = 1000; // the title label
inline constexpr UINT kCtlSidePicture = 1008;
inline constexpr UINT kCtlCalendar = 1011;
inline constexpr UINT kCtlRunGraph = 1012;
inline constexpr UINT kCtlStatusLine = 1187;
inline constexpr UINT kCtlCloseButton = 1193;

// ---- navigation bar ----
inline constexpr UINT kCtlNavHome = 1026;
inline constexpr UINT kCtlNavMyRuns = 1027;
inline constexpr UINT kCtlNavMyGoal = 1028;
inline constexpr UINT kCtlNavMyProfile = 1031;
inline constexpr UINT kCtlNavMySupport = 1032;
inline constexpr UINT kCtlNavDeviceSetting = 1261;
// Log Out of the main pages, the error pages and the arrival flow's pages.
inline constexpr UINT kCtlLogOut = 1093;

// ---- login pages ----
inline constexpr UINT kCtlLoginPicture = 1001;
inline constexpr UINT kCtlLoginButton = 1002;
inline constexpr UINT kCtlSignUp = 1003;   // also the New Account page's Sign up
inline constexpr UINT kCtlPassword = 1004; // the login password, and the account form's new password
inline constexpr UINT kCtlLoginName = 1005;
inline constexpr UINT kCtlLoginFailedPicture = 1013;
inline constexpr UINT kCtlReloginPicture = 1067;
inline constexpr UINT kCtlLoginHeading = 1220;
inline constexpr UINT kCtlLoginNameLabel = 1221;
inline constexpr UINT kCtlPasswordLabel = 1222;
inline constexpr UINT kCtlCreateAccountHint = 1223;
inline constexpr UINT kCtlLoginErrorText = 1245;
// Exit of the login error page and the log-out error page.
inline constexpr UINT kCtlExit = 1195;

// ---- account form (New Account, My Profile) ----
inline constexpr UINT kCtlFirstName = 1014;
inline constexpr UINT kCtlLastName = 1015;
inline constexpr UINT kCtlBirthDay = 1016;
inline constexpr UINT kCtlBirthMonth = 1017;
inline constexpr UINT kCtlBirthYear = 1018;
inline constexpr UINT kCtlAge = 1019;
inline constexpr UINT kCtlHeight = 1020; // centimetres, or feet
inline constexpr UINT kCtlInches = 1021;
inline constexpr UINT kCtlWeight = 1022; // kilograms, or pounds
inline constexpr UINT kCtlAccountLogin = 1023;
inline constexpr UINT kCtlVerifyPassword = 1024;
inline constexpr UINT kCtlFemale = 1033;
inline constexpr UINT kCtlMale = 1034;
inline constexpr UINT kCtlProfilePicture = 1150;
inline constexpr UINT kCtlSave = 1151;
inline constexpr UINT kCtlOldPassword = 1152;
inline constexpr UINT kCtlNewAccountPicture = 1154;
inline constexpr UINT kCtlClear = 1162;
inline constexpr UINT kCtlHeightUnit = 1213;
inline constexpr UINT kCtlWeightUnit = 1214;
inline constexpr UINT kCtlMetric = 1216;
inline constexpr UINT kCtlImperial = 1361;
inline constexpr UINT kCtlInchesUnit = 1379;
// The form's labels.
inline constexpr UINT kCtlPersonalInfoLabel = 1224;
inline constexpr UINT kCtlLoginInfoLabel = 1225;
inline constexpr UINT kCtlFirstNameLabel = 1226;
inline constexpr UINT kCtlLastNameLabel = 1227;
inline constexpr UINT kCtlGenderLabel = 1228;
inline constexpr UINT kCtlFemaleLabel = 1229;
inline constexpr UINT kCtlMaleLabel = 1230;
inline constexpr UINT kCtlBirthDateLabel = 1231;
inline constexpr UINT kCtlBirthDayLabel = 1232;
inline constexpr UINT kCtlBirthMonthLabel = 1233;
inline constexpr UINT kCtlBirthYearLabel = 1234;
inline constexpr UINT kCtlAgeLabel = 1235;
inline constexpr UINT kCtlUnitLabel = 1236;
inline constexpr UINT kCtlMetricLabel = 1237;
inline constexpr UINT kCtlImperialLabel = 1378;
inline constexpr UINT kCtlHeightLabel = 1239;
inline constexpr UINT kCtlWeightLabel = 1240;
inline constexpr UINT kCtlAccountLoginLabel = 1241;
inline constexpr UINT kCtlNewPasswordLabel = 1242;
inline constexpr UINT kCtlVerifyPasswordLabel = 1243;
inline constexpr UINT kCtlOldPasswordLabel = 1244;

// ---- home page and the run totals (home and My Runs) ----
inline constexpr UINT kCtlHomeGreeting = 1046;
inline constexpr UINT kCtlHomePicture = 1047;
inline constexpr UINT kCtlHomeRule = 1050;
inline constexpr UINT kCtlRunCountLabel = 1051;
inline constexpr UINT kCtlRunCount = 1052;
inline constexpr UINT kCtlTotalDistanceLabel = 1053;
inline constexpr UINT kCtlTotalDistance = 1054;
inline constexpr UINT kCtlTotalTimeLabel = 1055;
inline constexpr UINT kCtlTotalTime = 1056;
inline constexpr UINT kCtlGoalBar = 1057;
inline constexpr UINT kCtlGoalBarBadge = 1058;
inline constexpr UINT kCtlHomeGoalLabel = 1059;
inline constexpr UINT kCtlHomeGoalText = 1060;
inline constexpr UINT kCtlGoalState = 1061; // "Finished" or what is left to go
inline constexpr UINT kCtlGoalNotFinished = 1160;
inline constexpr UINT kCtlGoalMarker = 1161;

// ---- My Runs page and its detail panel ----
inline constexpr UINT kCtlShareWithFriend = 1092; // also on the My Goal page
inline constexpr UINT kCtlByLabel = 1094;
inline constexpr UINT kCtlGraphDays = 1095;
inline constexpr UINT kCtlGraphWeeks = 1096;
inline constexpr UINT kCtlGraphMonths = 1097;
inline constexpr UINT kCtlGraphBars = 1098;
inline constexpr UINT kCtlGraphLine = 1099;
inline constexpr UINT kCtlGraphHeartRate = 1100;
inline constexpr UINT kCtlGraphCalories = 1101;
inline constexpr UINT kCtlNoDataLabel = 1156;
inline constexpr UINT kCtlGoalLine = 1157;
inline constexpr UINT kCtlDetailPanel = 1068;
inline constexpr UINT kCtlDetailTitle = 1069;
inline constexpr UINT kCtlEffortPicture = 1218;

// ---- share page ----
inline constexpr UINT kCtlSharePicture = 1102;
inline constexpr UINT kCtlShareOk = 1103;
inline constexpr UINT kCtlShareCancel = 1104;

// ---- My Goal page ----
inline constexpr UINT kCtlGoalHeading = 1114;
inline constexpr UINT kCtlGoalFormPicture = 1115;
inline constexpr UINT kCtlGoalHistory = 1116;
inline constexpr UINT kCtlGoalCreateNew = 1118;
inline constexpr UINT kCtlGoalEdit = 1119;
inline constexpr UINT kCtlGoalDelete = 1120;
inline constexpr UINT kCtlGoalList = 1183;
inline constexpr UINT kCtlGoalUnitLabel = 1080;
inline constexpr UINT kCtlGoalPeriodLabel = 1256;
// The kind radios, their fields and their labels.
inline constexpr UINT kCtlGoalDistanceRadio = 1163;
inline constexpr UINT kCtlGoalDistance = 1164;
inline constexpr UINT kCtlGoalTimeRadio = 1167;
inline constexpr UINT kCtlGoalTime = 1168;
inline constexpr UINT kCtlGoalCaloriesRadio = 1169;
inline constexpr UINT kCtlGoalCalories = 1170;
inline constexpr UINT kCtlGoalDistanceLabel = 1178;
inline constexpr UINT kCtlGoalTimeLabel = 1179;
inline constexpr UINT kCtlGoalCaloriesLabel = 1180;
// The start date and its marks.
inline constexpr UINT kCtlGoalStartDay = 1172;
inline constexpr UINT kCtlGoalStartMonth = 1173;
inline constexpr UINT kCtlGoalStartYear = 1174;
inline constexpr UINT kCtlGoalDayMark = 1257;
inline constexpr UINT kCtlGoalMonthMark = 1258;
inline constexpr UINT kCtlGoalYearMark = 1259;
// The period radios, their fields and the labels before and after each field.
inline constexpr UINT kCtlGoalDaysRadio = 1201;
inline constexpr UINT kCtlGoalWeeksRadio = 1202;
inline constexpr UINT kCtlGoalMonthsRadio = 1203;
inline constexpr UINT kCtlGoalDays = 1204;
inline constexpr UINT kCtlGoalWeeks = 1205;
inline constexpr UINT kCtlGoalMonths = 1206;
inline constexpr UINT kCtlGoalDaysBefore = 1207;
inline constexpr UINT kCtlGoalDaysAfter = 1208;
inline constexpr UINT kCtlGoalWeeksBefore = 1209;
inline constexpr UINT kCtlGoalWeeksAfter = 1210;
inline constexpr UINT kCtlGoalMonthsBefore = 1211;
inline constexpr UINT kCtlGoalMonthsAfter = 1212;

// ---- My Support page and the remove-account pages ----
inline constexpr UINT kCtlRemoveAccount = 1142;
inline constexpr UINT kCtlVersionLabel = 1143;
inline constexpr UINT kCtlRemoveWarningPicture = 1144;
inline constexpr UINT kCtlRemoveProceed = 1145;
inline constexpr UINT kCtlRemoveCancel = 1146;
inline constexpr UINT kCtlRemovedPicture = 1147;
inline constexpr UINT kCtlRegisterNow = 1148;
inline constexpr UINT kCtlRegisterLater = 1149;
// The notice pages' texts (the warnings and the account-removed page): title, text, question.
inline constexpr UINT kCtlNoticeTitle = 1253;
inline constexpr UINT kCtlNoticeText = 1254;
inline constexpr UINT kCtlNoticeQuestion = 1255;

// ---- device-arrival flow and the device error pages ----
inline constexpr UINT kCtlUploadTitle = 1041;
inline constexpr UINT kCtlUploadQuestion = 1042;
inline constexpr UINT kCtlYes = 1043; // upload prompt and log-out confirmation
inline constexpr UINT kCtlNo = 1044;
inline constexpr UINT kCtlUploadPicture = 1045;
inline constexpr UINT kCtlMismatchPicture = 1064;
inline constexpr UINT kCtlMismatchTitle = 1250;
inline constexpr UINT kCtlMismatchText = 1251;
inline constexpr UINT kCtlMismatchQuestion = 1252;
inline constexpr UINT kCtlWarningPicture = 1188;
inline constexpr UINT kCtlProceed = 1189;
inline constexpr UINT kCtlCancel = 1190;
inline constexpr UINT kCtlErase = 1191;
inline constexpr UINT kCtlRetry = 1192;
inline constexpr UINT kCtlRelogin = 1196;
inline constexpr UINT kCtlAddDevice = 1197;
inline constexpr UINT kCtlContinue = 1199;
inline constexpr UINT kCtlEraseWarningText = 1200;
inline constexpr UINT kCtlByePicture = 1153;
inline constexpr UINT kCtlLogOutErrorPicture = 1194;
inline constexpr UINT kCtlLogOutTitle = 1246; // the log-out confirmation's and the log-out error's
inline constexpr UINT kCtlLogOutQuestion = 1247;
