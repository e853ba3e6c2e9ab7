// Main dialog (`app/KVTDlg*.cpp`)
// - `CKVTDlg` (a `UIDialog`) is the program's one window. `KVTDlg.h` holds the whole member set, grouped by
//   the file that defines each member (a banner names the file; the state follows, each group naming the file
//   that owns it). Each page or flow has one file:
//   - `KVTDlgLifecycle.cpp`: construction, set-up, closing, the destructor, the end of a user's session
//     (`ResetUserSession`), the run graph's window, `RunMainDialog` (declared in `MainDialogRunner.h`, the
//     seam the application calls).
//   - `KVTDlgMessages.cpp`: `WindowProc` and `OnCommand` routing, start-up and copy-data log-in, message
//     prompts, centring, paint, the system menu, `IsOtherAppRunning`.
//   - `KVTDlgPages.cpp`: shared by every page: the page container, the page-building steps, the status line,
//     `FromMainWindow`, the title and share/log-out buttons of My Runs and My Goal.
//   - `KVTDlgNavigation.cpp`: the navigation bar, page switching, the save-changes question.
//   - `KVTDlgLogin.cpp`: the login, login-error and relogin pages.
//   - `KVTDlgAccountForm.cpp`: shared by New Account and My Profile: the account form, its radios, unit
//     switch and age (`AccountForm.h` and `AccountFormInput.h` hold its ids and its reading).
//   - `KVTDlgNewAccount.cpp`: the New Account page and sign-up.
//   - `KVTDlgProfile.cpp`: the My Profile page, Save and Clear.
//   - `KVTDlgHome.cpp`: the home page and the run totals (`ReadRunTotals`).
//   - `KVTDlgRuns.cpp`: the My Runs page, its graph, calendar and their messages and callbacks.
//   - `KVTDlgRunDetails.cpp`: the run detail panel.
//   - `KVTDlgGoalSummary.cpp`: progress towards the current goal (`UpdateGoalSummary`), the goal line and
//     what is still to go.
//   - `KVTDlgGoal.cpp`: the My Goal page: goal form and goal list.
//   - `KVTDlgDeviceSettings.cpp`: the Device Setting page and the settings write-back.
//   - `KVTDlgSupport.cpp`: the My Support page.
//   - `KVTDlgRemoveAccount.cpp`: removing an account and the pages after it.
//   - `KVTDlgShare.cpp`, `KVTDlgSharePicture.cpp`: the share page; the share picture it mails.
//   - `KVTDlgSocial.cpp`: the social-site application (credentials, the reachability probe, the browser).
//   - `KVTDlgArrival.cpp`: the device-arrival flow: log-in steps, import, upload and their pages.
//   - `KVTDlgDevice.cpp`: the device objects, the watcher, device changes, the monitor's identity, the
//     connected-monitor record and the steps after a monitor was looked for (`MeetFoundMonitor`).
//   - `KVTDlgDeviceErrors.cpp`: the device error pages and prompts, the log-out confirmation and log-out
//     error page.
//   Texts the dialog keeps in fixed zero-ended buffers are read with `TextOf` and written with `CopyText`
//   (`app/DialogText.h`).
// - Size: the main dialog takes the size of its picture 106, 720 by 520, with the navigation bar (y 472-499)
//   along its bottom edge; no page places a control below it (the Device Setting page is created to y 620 but
//   resized at once to its picture 509, to y 440). Page text from y 97 stands on the picture's light body,
//   below its title band (which ends at y 95). `KVTDlgPages_Geometry_test` builds every page in the four
//   languages and finds each shown control inside the dialog.
// - Set-up: title, background 106, greeting label 1000, day names, data folder (`AppDataFolder()/Vormatik/`)
//   and share-picture path, then the records store, the Ulvex wrapper, the USB ID pair, the HID session and
//   the `DeviceWatcher` with the real adapters. The watcher posts to the window's handle (never to the
//   object), so a report after the dialog is gone is refused.
// - Ownership: the device wrapper, ID pair and HID session are `shared_ptr`s shared with the watcher's views
//   of them. Closing waits up to 10 s for the watcher; one that does not end is let go and keeps those
//   objects (and its own found-device record) alive until it ends.
// - Command-line start: waits for the first check (at most 20 `Sleep(500)`, through the sleep hook in tests),
//   hides, posts `WM_KVT_STARTUP`. Escape acts only once closing; Enter calls the page's Enter action when
//   one is set.
// - The pages' buffer is a `std::vector`, so log-out followed by exit releases it once.
// - Pages (`KVTDlgPages.cpp`): the current page's controls are owned by `m_aPageControls` (`AddPageControl`;
//   room grows by 20 and is kept from page to page; a control that finds no room is deleted and message 225
//   shown; `ReservePageControls` is the seam tests use to refuse room). `DestroyPageControls` takes each
//   entry out of the array before deleting its control and forgets the child page and the Enter action, so a
//   page may be deleted from a callback of one of its own controls (the window layer releases widgets later;
//   buttons call back as their last act). The steps every builder shares are `BeginPage` (ignore flag saved
//   and set, old page deleted, graph and calendar hidden, title in the greeting label),
//   `AddPageLabel`/`AddPagePicture`/`AddPageButton`, `AddCloseButton` (1193), `AddLogOutButton` (1093, top
//   right) and `EndPage`; a page control's callback reaches the dialog through `WithMainDialog`, the page
//   builders reach controls by id through `app/PageControls.h`.
// - Status line: control 1187, made on first use and added to the page, so the next page takes it; a page
//   whose own control 1187 exists has that control's text replaced. `ShowLogOutErrorView` is the full page
//   that ends the program.
// - Device Setting page (`KVTDlgDeviceSettings.cpp`): `CreateDeviceSettingPage` makes the page (id 115 at
//   79,120, sized by picture 509) as a page control from `m_aLanguageList` (a `DeviceLanguageList`) and both
//   settings records, and keeps it as `m_pChildPage`, whose flag `IsChildPageModified` reads. The save step
//   (`OnDeviceSettingSave`, `OnSaveChangesSave`) holds a `CWaitCursor` for its whole run, checks both step
//   lengths (10 to 255 cm; message 560 with the bounds of the unit the page shows, 4 and 100 for inches),
//   writes only to a monitor whose workouts were imported in this connection, and on a failed write shows 552
//   and puts the dialog's records back (from the prompt the view returns to 4).
// - Page callbacks (static members in each page's file) reach the dialog through `AfxGetMainWnd()`
//   (`FromMainWindow`) and their controls by id, checked by type; a missing control is skipped. EN_CHANGE
//   reaches them through `OnCommand` (birth-date fields, goal-form edits). The goal form's own writes send
//   EN_CHANGE at once, so the goal-list selection sets Create New and Edit after its last write. Unit
//   conversion keeps the last centimetres and pounds (`m_nHeightCm`, `m_nWeightLb`) when they still convert
//   to what is shown, so a round trip changes nothing.
// - `IsOtherAppRunning`: the other program's window is stood in for by a held instance lock named by its
//   title (string 724; `vxsys::IsInstanceLockTaken`, which neither takes the lock nor makes its file).
//   `SaveWebAppCredentials` stores through `KvtDatabase::SaveFacebookInfo`.
// - `CKVTDlg` is the prompts' `PromptOwner` (`m_pMessageDlg`).
// - My Runs page (`KVTDlgRuns.cpp`): `ShowRunsView` reads the totals with `ReadRunTotals` (a failed read
//   shows "Sorry, no data!"), `UpdateGoalSummary` (`KVTDlgGoalSummary.cpp`) rebuilds `m_GoalSummary` from
//   nothing on every call (no goal is id -1; the first goal stored has id 0) from the figures of
//   `vxgoal::SummaryFigures` (`store/GoalProgress.h`), and `GoalLineText` (the same file) gives the goal
//   line. The calendar (1011) and chart (1012) are made on the first visit with data and kept. Totals convert
//   with the factors of `store/Units.h` as written, the graph and the goal summary with their
//   single-precision forms (`vxunits::Precision::Single`). `BuildRunGraph` picks the preset by (measure,
//   period, form), re-anchors on the calendar's date when `m_bResetGraphScroll` is set, clamps the anchor
//   (`m_tGraphAnchor`, local seconds) to its earliest window, and steps days, weeks and months on the
//   calendar (civil day numbers), never in seconds, so daylight-saving changes neither drop nor repeat a
//   point. A week point is the Monday-Sunday week of its reference day, read with `GetRangeStats(monday, 7)`
//   and labelled with the store's number for that Monday (`GetWeekRange`; 53 for the week some years have
//   after their week 52); heart-rate and calorie points are 0 unless their read succeeds. The graph buttons
//   are `OnGraphDays` ... `OnGraphOptionOn` (shared steps `ChooseGraph`/`ChooseForm`). Totals row: each later
//   text starts clear of the one before it, so the distance value 1054 starts at x 365 (the caption's
//   "distance:" ends at 364), the time caption 1055 at 457 (the longest distance drawn at 16 pixels,
//   "6213.1miles", ends at 455) and the time value 1056 at 497 (the caption's longest line in any language
//   ends at 496). `ResetUserSession` also resets measure, form, anchor, the chart's selected point and the
//   calendar's date and mode, so the next user starts on the first view. `ShowUserNameTitle` and
//   `AddShareAndLogOutButtons` (`KVTDlgPages.cpp`) are shared with the My Goal page.
// - Run totals: `m_nTotalDistance`, `m_nTotalDuration`, `m_nRunCount` (unsigned 32-bit, as the store gives
//   them) are shared by the home and My Runs pages; `ReadRunTotals` zeroes them before each read, since the
//   store writes nothing when it fails, and `ResetUserSession` zeroes them too.
// - Home page (`KVTDlgHome.cpp`): `ShowHomeView` shows the greeting (display name or user id, size by
//   length), the totals when there are runs or a goal with a target, and the goal block: the target, what is
//   left, and either the reached bar (126, badge 127, "Finished") or the bar 218 with the marker 219 at 454 +
//   `GoalMarkerOffset` (`vxgoal::ShareDone` in 162 steps, 100 when nothing or more than the target is left)
//   and "Not Finished" once the goal's last date is today or earlier.
// - My Support (`KVTDlgSupport.cpp`) and account removal (`KVTDlgRemoveAccount.cpp`): `ShowSupportView` shows
//   "ProductName Version ProductVersion" from the program's own version block (`VersionText`; the virtual
//   `LoadProgramVersion` is the tests' seam) or string 715. `OnRemoveAccount` posts
//   `WM_KVT_OTHER_APP_RUNNING` and stops while `IsOtherAppRunning`; otherwise the warning page
//   (`ShowRemoveAccountView`). Proceed (`OnRemoveAccountProceed`) runs `KvtDatabase::DeleteUser`: on failure
//   status 271 and the user stays; on success the log-in flags are cleared, `ResetUserSession` runs and
//   `ShowAccountDeletedView` offers Register Now (the virtual `ShowNewAccountView`) and Later (the login
//   page).
// - Run detail panel (`KVTDlgRunDetails.cpp`): `UpdateRunDetails` deletes the previous panel (1068) and every
//   page control inside it, taking their entries out of the page-control array (so the array keeps its size
//   however often the panel is rebuilt), then builds the panel for the calendar's date. Heart rate and
//   calories always show a day, as on the graph. The week is `RunWeekOfDay` (`app/RunWeek.h`), the same
//   Monday-Sunday dates, store number (53 for the gap week) and `GetRangeStats(monday, 7)` read as the
//   graph's week point; day titles (string 320) and month titles (586) fill their date fields in one pass.
//   Every sum and reading starts at 0 and stays 0 when its read fails; the average speed is "0.0" without
//   distance or without time; the end time of the day's last run wraps at midnight. The texts are kept in
//   `m_strDetail...` members; `GetMonthName` gives the full month names (295-306).
// - My Goal page (`KVTDlgGoal.cpp`): `ShowGoalView` builds the form (radio rows stretched into their
//   rectangles, pictures 267/266), the list 1183 (pictures 145, 220, 221) filled by `ReadAllGoals` (a failed
//   count, -1, is no goal; `AllocateGoalRecords` is the seam for a buffer that cannot be had, message 225),
//   and leaves Create New, Edit and Delete disabled after the date fields' own change notices. `ReadGoalForm`
//   checks in the fixed order (250/251/252, 248, 241, 238); numbers are read without the locale (digits and
//   one point; values beyond a field's limit fail like 0). A created goal is found again as the highest id,
//   not as the store's last row. Deletes that fail show 237 and change nothing: Delete keeps its item, and
//   the list's delete callback refills the list from the store (keeping the selected goal) so that the list
//   removes nothing. A summary without a goal (null or id -1) has no current goal. The goal-list selection
//   (`FillGoalForm`) shows a distance in the user's current unit, the one Edit reads it back in.
// - Page builders and flows (`ShowHomeView`, `ShowGoalView`, `UpdateRunDetails`, the device prompts, ...) are
//   virtual members, each declared under its file's banner, so a test of one flow can stand in for the pages
//   it reaches (through `vxtest::TestMainDialog`, `tests/support/main_dialog/`) and check that they are
//   reached.
// - Navigation (`KVTDlgNavigation.cpp`): `BuildNavigationBar` makes the six buttons and the red separator as
//   page controls; `BuildNavigationBarFor(NavigationPage)` holds the flags of every page (its own button off;
//   Device Setting on only when a monitor with extended settings had its workouts imported in this
//   connection, `DeviceSettingEnabled`). The callbacks go through `NavigateTo`: the page at once, or, from a
//   modified Device Setting page, the target kept as the page state and `WM_KVT_CONFIRM_VIEW_SWITCH` posted.
//   `OnConfirmViewSwitch` runs `CSaveChangesDlg` (Save: the page's save step; Don't Save:
//   `OnSaveChangesDiscard`) and then builds the page of the state. A question that arrives after the settings
//   page was replaced (an arrival's page, a second press) is dropped; a page built while the prompt is up
//   ends it (`DestroyPageControls` ends the save-changes prompt with the child page); when the user stays (a
//   failed save set the state back to 4) the arrival flag goes back to its value before the question. A step
//   length out of range ends the question after its message, with the state set back to 4: the page stays as
//   typed, to be mended. `ShowDeviceSettingView` builds the page around `CreateDeviceSettingPage`.
// - Login pages (`KVTDlgLogin.cpp`): login, login-error (a new page: empty fields, the title kept) and
//   relogin; fields 1005 (name) and 1004 (password, hidden) take 20 units, the name field takes the focus
//   (the New Account page gives it to the first name); Login and Enter run `OnLogin`. Sign up sets miles
//   (`SetDistanceUnit`) before the New Account page; Re-login ends the open prompt, logs the store out (the
//   log-out error page when that fails), resets the user and shows the relogin page.
// - Device error pages and log-out (`KVTDlgDeviceErrors.cpp`): the retrieve-error (243), upload-disconnected
//   (254) and save-error (552) pages come from one builder (`ShowDeviceErrorPage`) that differs by text and
//   Retry only (`OnErrorRetry` for the first two, `OnSaveErrorRetry`): the user's greeting (first name, else
//   the user id; size 12/14/16 above 44/22/17 characters, a pair of surrogates counting once, else 18), the
//   text in 1187, Log Out 1093, Retry 1192, Continue 1199, picture 1008, close button, and a bar with every
//   button off. The three no-device prompts run one `CReloginContinueDlg` (Re-login: `OnReloginContinue`;
//   Continue: `OnContinueToHome`) with `m_pPromptDlg` naming it; afterwards the pointer goes back to any
//   prompt it opened inside, so that prompt's buttons still end it. `ShowLogOutConfirmView` (state 5) asks
//   with Yes (`DoLogOut`) and No (`OnLogOutCancel`: the page of states 0-4, else home, so No after the
//   confirmation goes home). `DoLogOut` logs the store out under a scoped wait cursor, then forgets the user
//   and shows the login page, or shows the log-out error page when the store refuses.
// - Account pages (`KVTDlgNewAccount.cpp`, `KVTDlgProfile.cpp`, the form in `KVTDlgAccountForm.cpp`): New
//   Account and My Profile share one form builder (`AddAccountForm`: ids, limits, labels, gender and unit
//   radios, units after the flag it is given; the profile adds the old-password field 1152). The form is read
//   once (`ReadAccountForm`): texts end at their first zero unit and are cut to their field's length without
//   halving a surrogate pair; a name's unpaired surrogate becomes U+FFFD (the store refuses such text), an
//   unpaired surrogate in the login name is refused by the store (158, nothing stored); two-digit years, and
//   imperial entries become centimetres and kilograms with unit codes 4 and 6. Sign up (`SignUp`, also Enter)
//   checks in order (fill-in 262, date 246, passwords and `AddUser`/`Login` 158), loads the new user as a
//   log-in does (`LoadLoggedInUser`, which also keeps the birth date and unit codes), then without a monitor
//   posts the prompt chosen by the HID flags (`PostNoDevicePrompt`); with a monitor another account holds it
//   shows the device-mismatch page and takes nothing (no identity, clock, import or write: the page tells the
//   truth, that the monitor is not this account's, and its "Add device to A/C" is the way to take it over);
//   when the store cannot tell whose the monitor is (the identities cannot be read) it shows the home page
//   and takes nothing either, as the Login button does; with any other monitor it stores its identity, sets
//   its clock, imports, writes the profile back when the import did not return 1 and shows
//   `ShowSaveErrorView` when that write fails (the mismatch page when the transfer found another monitor),
//   else the upload prompt. Profile save (`SaveProfile`) asks only names, birth date, height and weight to be
//   filled (263); empty new-password fields keep the password; different ones give 247 and are emptied; an
//   imperial height that still converts to the centimetres last shown (`m_nHeightCm`) keeps them;
//   `UpdateUser` checks the kept old password (236); an imported monitor gets the profile (236 on failure,
//   the store already updated); then the home page. Both steps hold a scoped `CWaitCursor`. The radio marks
//   are images 124 (unchecked) and 123 (checked), as on the device settings page.
// - System menu and icon: set-up appends a separator and "About" (`IDM_ABOUTBOX` 16, string 101, only when it
//   loads) to the system menu; `OnSysCommand` runs `CAboutDlg` (`app/AboutDlg.*`: background 512, product
//   name and version from `CModuleVersion` of the program, OK) for it and hands every other command to the
//   default handling. `m_hIcon` is icon 103, made once from the image table and never destroyed (as a shared
//   resource icon), set as big and small icon and given as the drag icon; a minimised paint draws it centred
//   and nothing else.
// - The dialog is the kit's `MainDialogSeam` from construction to destruction (language, `m_pDateDlg`,
//   `m_nEnteredDate`, and the last-run keys from `m_LastRunDate`/`m_LastRunTime`, which the import's
//   validation fills); a destructor unregisters only when it is still the one registered.
// - Messages: `WindowProc` runs the handler of each private message (WM_USER+104..119, 2024-2026, 2524), then
//   the base window procedure, unless the handler ended the dialog. `WM_KVT_COINIT`/`COUNINIT` call
//   `CoInitializeEx`/`CoUninitialize` of `platform/win/Com.h`: COM needs no set-up here, so they are no-ops
//   that count per thread (the dialog starts one at set-up and ends it in its destructor; tests read the
//   count to see the order).
// - Device changes (types 7, 0x8000, 0x8004): the notification that finds no check pending sleeps 1.5 s (the
//   device settles), then asks the watcher for a check; later ones of a burst ask without a pause and the
//   watcher coalesces them (one that comes while a check runs gets one follow-up check, see
//   `device/DeviceWatcher.h`). Arrival and removal first copy the watcher's `FoundDevice` into the dialog's
//   device members. Arrival acts only while open, logged in and not ignoring arrivals, and only while the
//   record still holds a device; the stored identity (read failure: upload prompt, no clock) is compared
//   exactly with the device's identity widened from Latin-1 (another letter case or a character above U+00FF
//   is another device); with none stored, a monitor another account holds
//   (`StoredIdentityAnswer::HeldByAnotherAccount`, the same exact comparison) is another device too; the
//   clock is `SetDeviceClock` on the wrapper.
// - Start-up log-in deciphers the command-line password text (`LoginWithPassword`, else the login page) and
//   shows the window. Copy-data log-in reads the record with `ParseCopyDataLogin` (`app/CopyDataLogin.h`,
//   free of the window layer): only within `cbData`, each text up to a zero unit inside its own field (user
//   id before byte 200); any other record leads only to the activation (`ActivateProgramWindow`, the
//   application's `ActivateRunningInstance`).
// - Message prompts 1141-1143: `CMessageDlg` with title 582 and text 583/584/725; 1142 and 1143 hold device
//   arrivals while up, restored from a local copy (a prompt may open inside another's loop). `m_pMessageDlg`
//   goes back to the outer prompt afterwards, so that prompt's button still ends it.
// - Graph pick: steps of the graph period back from the calendar's date by calendar days, weeks or months
//   (time of day kept, the day lowered to fit a shorter month); nothing without a calendar or a graph. The
//   date record of 2524 is made only when a main dialog will handle (and free) it.
// - Social site (`KVTDlgSocial.cpp`): `IsInternetReachable(pause, tries)` is the one probe (agent "Vormatik",
//   `InternetOpenUrlA` with `INTERNET_FLAG_RELOAD` on the application page, 10 s connect and receive
//   time-outs; no try, or several with a negative pause, is 0; a negative pause of one try sleeps 0).
//   `ShareToWebApp`/`OpenWebAppPage` (messages 1138/1139) run the credential dialogs with
//   `m_bIgnoreDeviceArrival` set and restored and `m_pSocialSiteDlg`/`m_pSocialLoginDlg` naming them.
//   `ShareToWebApp` stores on any check result above 0 (1 too), opens the page (`OpenUrlInBrowser`) or shows
//   status 236 when storing fails; 0 goes to `OpenWebAppPage`; below 0 (the service did not answer) or an
//   unreachable page shows the no-internet message and stores nothing. What the credential steps store also
//   goes into `m_szWebUser`/`m_szWebPassword`, so the session's uploads use it.
// - Device-arrival flow (`app/KVTDlgArrival.cpp`): `OnLogin` (fields 1005/1004, 20 characters) and
//   `LoginWithPassword` share `LoadLoggedInUser` (record, display name, age, units, credentials). `OnLogin`
//   asks the watcher for one check and waits (`RequestDeviceCheckAndWait`; the sleeps end while a check is
//   pending, at most 20), then takes the `FoundDevice` record; the start-up log-in takes it without a new
//   check and imports at once. The steps after the check (no monitor, the identity, the clock, the prompt)
//   are one function, `MeetFoundMonitor` (`app/KVTDlgDevice.cpp`), for `OnLogin`, `LoginWithPassword` and
//   `OnDeviceArrived`; its `FoundMonitorWay` names how they differ (the prompt when none is found, the page
//   for an unreadable identity, the clock, the upload prompt or the import at once). Named steps:
//   `PostNoDevicePrompt`, `SetClockByDeviceType` (also sign-up's), `DeviceMatchesStoredIdentity`,
//   `ShowImportFailure` (the import-result table), `ImportOrShowFailure` (the import of the start-up log-in
//   and of the upload prompt's Yes), `SyncRunsAndShowHome` (probe, `WsCheckFacebookLogin`, `UploadRuns`). An
//   unreadable stored identity leads home from `OnLogin`, to the upload prompt on arrival, and to status 264
//   from Add device; Add device also takes over another account's monitor for a user with none stored;
//   `OnErrorRetry` waits and asks for no check. A settings write refused because the monitor is another's
//   (`m_bWriteFoundOtherMonitor`) leads the save-error Retry and Erase's Proceed to the mismatch page. Every
//   wait cursor is a `CWaitCursor` in scope, so no path leaves it on.
// - `CKVTDlg::ImportWorkouts` fills `WorkoutImportContext` (the monitor from `ConnectedMonitorRecord`: device
//   type and IDs under the device mutex, found fields from the watcher's record, the user's monitor identity
//   from `OwnersMonitorIdentity` for the transfer's own check; `kImportWrongMonitor` becomes
//   `kImportOtherMonitor`) and takes back settings, languages, firmware, record count and last run. The
//   re-dating request (`m_bUserDateSet`, with `m_nEnteredDate`) is cleared by the import that reads it,
//   whatever its result: kept, every later import of the connection would re-date its records and skip the
//   date checks.
// - Pages: upload prompt (title 1041, question 1042, Yes 1043, No 1044, picture 1045), device mismatch (1064,
//   1250-1252, 1195-1197), abnormal data (body in 1187, Log Out 1093, Erase 1191), erase warning (488 in
//   1188, 1253, 1200, Proceed 1189, Cancel 1190); buttons use faces 476/474/475. Ids and rectangles are kept
//   in the file's one table of constants. The last two pages draw the navigation bar with every button
//   disabled (`NavigationPage::Blocked`).
// - Tests (`tests/app/dialog/KVTDlgArrival_test.cpp`) run the dialog with its real watcher thread against
//   `libulvex-sim.so` and fixture trees: a mass-storage monitor (fixture drive), an MTP monitor (the
//   library's simulated monitor behind a fixture USB device), and the HID model (a fixture USB device with a
//   hidraw interface that the library opens, and `vxtest::SimHidMonitor` behind the program's report layer).
//   The HID monitor's answers (busy, a refused mode step, mute, an interface that does not open for the
//   report layer) give the HID states behind the three no-device prompts; the same log-in, clock setting,
//   import and erase run as one table over the three transports.
//
// - Share picture (`app/KVTDlgSharePicture.cpp`): `BuildSharePictureTexts` lays out the texts (goal mode: the
//   goal selected in the goal list 1183, read through `UIListBox::GetItem`; run mode: the My Runs calendar's
//   day, Monday-Sunday week or month, read from the store as the graph reads it; heart rate by weeks or
//   months draws nothing); `RenderSharePicture` draws them on image 490 (a `Gdiplus::Bitmap` kept in
//   `m_pSharePicture`) and saves it as JPEG at `m_strSharePicturePath`. `m_bSharePictureSaved` tells whether
//   that save worked; when it failed the regular file at the path is removed (a folder of that name stays),
//   so no older picture can go out as this one. The second header line is the user's display name (the user
//   id when it is blank). Each text is drawn on one line of its box: a wider one smaller, half a pixel at a
//   time down to 8 px, then cut with an ellipsis. `OnShareWithFriend` renders in goal mode on the My Goal
//   page (state 1) and shows `ShowShareConfirmView` (`KVTDlgShare.cpp`: navigation bar, Log Out, the picture
//   1102, Ok 1103, Cancel 1104, close) only when a picture was drawn; the page keeps the page state it came
//   from, which `OnShareCancel` goes back to.

#pragma once

// The program's one window: a borderless dialog drawn from its background picture, whose
// pages are built from the UI kit's controls. It owns the records store, the device objects
// and the device watcher for its whole life.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "device/ConnectedMonitor.h"
#include "device/DeviceCommandSession.h"
#include "device/DeviceSettings.h"
#include "device/DeviceWatcher.h"
#include "device/UlvexDevice.h"
#include "platform/win/Afx.h"
#include "platform/win/DeviceChangeNotifier.h"
#include "store/DateParts.h"
#include "store/GoalRecord.h"
#include "ui/MainDialogSeam.h"
#include "ui/Palette.h"
#include "ui/PromptOwner.h"
#include "ui/UIButton.h"
#include "ui/UIDialog.h"
#include "ui/UnitsOwner.h"

class CCalendar;
class CModuleVersion;
class CDataGraph;
class UIEdit;
class CContinueCancelDlg2;
class KvtDatabase;
struct WorkoutProfile;
class UIDeviceSettingDlg;
class UIStatic;

// Progress towards the current goal, as the My Runs, home and My Goal pages and the share
// picture show it; filled by CKVTDlg::UpdateGoalSummary before each use, with the figures that
// vxgoal::SummaryFigures (store/GoalProgress.h) works out.
struct GoalSummary
{
    // The current goal with its progress; its id is -1 when the user has none. Null when it
    // could not be read.
    std::unique_ptr<GoalRecord> goal;
    GoalKind kind = GoalKind::Distance;
    // Time goals: whole hours; calorie goals: calories; distance goals: metres.
    std::uint32_t target = 0;
    double targetDistance = 0.0; // in the user's distance unit
    CString unitText;
    std::uint32_t remaining = 0; // metres, whole hours or calories
    double remainingDistance = 0.0;
    std::uint32_t periodLength = 0; // whole days from the goal's first to its last date
    PeriodUnit periodUnit = PeriodUnit::Hour;
    CString periodText;

    bool HasGoal() const { return goal && goal->goalId != -1; }
    // The target and its period with `between` in between: a distance with one decimal, the other
    // kinds whole (KVTDlgGoalSummary.cpp).
    CString TargetText(const char16_t *between) const;
};

// One text of the share picture: its rectangle in picture pixels, its face (Arial, pixel sizes)
// and colour, and how it sits in the rectangle.
struct SharePictureText
{
    CString text;
    int x = 0, y = 0, width = 0, height = 0;
    int fontSize = 12;
    BOOL bold = FALSE;
    ARGB colour = vxcolour::kCharcoal;
    int alignment = 0; // 0 left, 1 centred, 2 right
    BOOL top = FALSE;  // at the rectangle's top; otherwise centred from top to bottom
};

// The dialog's private messages. WM_KVT_DEVICE_ARRIVED (WM_USER + 104) and
// WM_KVT_DEVICE_REMOVED (WM_USER + 105) come from the device watcher.
constexpr UINT WM_KVT_CENTER_WINDOW = WM_USER + 106;
constexpr UINT WM_KVT_COINIT = WM_USER + 107;
constexpr UINT WM_KVT_COUNINIT = WM_USER + 108;
// Posted when a page is to be left while the Device Setting page has unsaved changes.
constexpr UINT WM_KVT_CONFIRM_VIEW_SWITCH = WM_USER + 109;
constexpr UINT WM_KVT_DEVICE_NOT_DETECTED = WM_USER + 110;
constexpr UINT WM_KVT_DONGLE_ONLY = WM_USER + 111;
constexpr UINT WM_KVT_DEVICE_NOT_READY = WM_USER + 112;
constexpr UINT WM_KVT_ASK_DATE = WM_USER + 113;
constexpr UINT WM_KVT_SHARE_TO_WEBAPP = WM_USER + 114;
constexpr UINT WM_KVT_OPEN_WEBAPP_PAGE = WM_USER + 115;
// Posted by the dialog to itself when it was started with a command-line log-in.
constexpr UINT WM_KVT_STARTUP = WM_USER + 116;
constexpr UINT WM_KVT_WEBAPP_UPDATE_FAILED = WM_USER + 117;
constexpr UINT WM_KVT_NO_INTERNET = WM_USER + 118;
constexpr UINT WM_KVT_OTHER_APP_RUNNING = WM_USER + 119;
// Sent by the run graph's and the calendar's callbacks, inside the control's click handling.
constexpr UINT WM_KVT_GRAPH_POINT = WM_USER + 1000;
constexpr UINT WM_KVT_GRAPH_PREV = WM_USER + 1001;
constexpr UINT WM_KVT_GRAPH_NEXT = WM_USER + 1002;
// lParam: a heap record of one 64-bit calendar date, which the handler frees.
constexpr UINT WM_KVT_DATE_SELECTED = WM_USER + 1500;

// The system menu's About item.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// The main page the dialog shows (or showed last: the login, sign-up, error and prompt pages
// keep the value of the main page before them).
enum class KvtView : int
{
    Runs = 0,
    Goal = 1,
    Profile = 2,
    Support = 3,
    DeviceSetting = 4,
    LogOut = 5,
    Home = 6,
};

// The pages that draw the navigation bar, each with its own row of the bar's flags; Blocked stands for
// the log-out confirmation and the error pages, on which every button is disabled.
enum class NavigationPage
{
    Home,
    Runs,
    Goal,
    Profile,
    Support,
    DeviceSetting,
    RemoveAccount,
    Blocked,
};

// While it lives, the dialog is the main dialog the kit's prompts reach (MainDialogSeam).
class CKVTDlg : public UIDialog, public PromptOwner, public MainDialogSeam, public UnitsOwner
{
  public:
    // Members are grouped by the file that defines them. Page builders and flow steps are virtual where a
    // test of one flow stands in for the pages it reaches.

    // The page controls' Enter action.
    using EnterAction = void (*)(CKVTDlg *dialog);
    static constexpr int kTextSize = 260;
    static constexpr UINT kDialogTemplate = 102;
    // The controls tests reach through the class; the pages use the names of app/ControlIds.h.
    static constexpr UINT kGreetingId = kCtlGreeting;
    static constexpr UINT kCalendarId = kCtlCalendar;
    static constexpr UINT kRunGraphId = kCtlRunGraph;
    static constexpr UINT kStatusLineId = kCtlStatusLine;
    static constexpr UINT kCloseButtonId = kCtlCloseButton;
    // The page-control array grows by this many entries at a time.
    static constexpr std::size_t kPageControlStep = 20;
    static constexpr UINT kLoginPasswordId = kCtlPassword;
    static constexpr UINT kLoginNameId = kCtlLoginName;
    static constexpr UINT kDeviceSettingButtonId = kCtlNavDeviceSetting;
    // What the login fields take of what the person types.
    static constexpr int kLoginFieldLimit = 20;

    // ==== KVTDlgLifecycle.cpp: construction, set-up, closing and the end of a user's session ====
    explicit CKVTDlg(LANGID language, CWnd *parent = nullptr);
    ~CKVTDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // (Re)creates the My Runs graph window.
    void CreateRunGraph();

    // Forgets the logged-in user's state (log-out, re-login, account removal).
    void ResetUserSession();

  protected:
    void OnClose() override;

  private:
    void AddAboutToSystemMenu();
    void SetUpDataPaths();

    // ==== KVTDlgMessages.cpp: window messages and routing, message prompts, the kit's questions ====
  public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    WORD GetLanguage() const override { return m_nLanguage; }
    CContinueCancelDlg2 *GetOpenDatePrompt() const override { return m_pDateDlg; }
    void SetEnteredDate(DWORD date) override { m_nEnteredDate = date; }
    void GetLastRunKeys(DWORD *dateKey, DWORD *timeKey) const override;

    // Places the window in the middle of the screen's work area, on top, and shows it.
    void CenterOnScreen();

    // The message prompts: the web-app update failed, no internet connection, the maker's
    // other program runs. The last two hold device arrivals while they are up.
    void ShowWebAppUpdateFailed();
    void ShowNoInternetMessage();
    void ShowOtherAppRunningMessage();

    // 1 while the maker's other program ("TX Conduit") runs, else 0.
    int IsOtherAppRunning();

    // The message prompt's button ends the prompt kept here.
    CDialog *GetOpenMessagePrompt() const override { return m_pMessageDlg; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC *dc) override;
    void OnActivate(UINT state, CWnd *other, BOOL minimized) override;
    HICON OnQueryDragIcon() override;
    void OnSysCommand(UINT id, LPARAM lParam) override;

    BOOL OnCopyData(CWnd *from, COPYDATASTRUCT *data) override;

    // Brings the program's window to the front (the application's activation).
    virtual void ActivateProgramWindow();

    // The command-line log-in, once the dialog has started hidden.
    virtual void OnStartupLogin();

  private:
    LRESULT OnStartupMessage();
    void RunMessagePrompt(UINT messageId, bool holdDeviceArrivals);

    // ==== KVTDlgPages.cpp: the page container and the steps the page builders share ====
  public:
    // The main dialog as the callbacks reach it: the application's main window, or null.
    static CKVTDlg *FromMainWindow();
    // Runs the member on the main dialog, when there is one: what a page control's callback does.
    static void WithMainDialog(void (CKVTDlg::*action)());

    // Takes the control into the current page; the next DestroyPageControls deletes it. The
    // control, or null when there was no room (message 225 is shown and the control deleted).
    CWnd *AddPageControl(std::unique_ptr<CWnd> control);

    // Deletes the current page's controls; the array keeps its room.
    void DestroyPageControls();
    std::size_t PageControlCount() const { return m_aPageControls.size(); }
    std::size_t PageControlCapacity() const { return m_aPageControls.capacity(); }
    CWnd *PageControl(std::size_t index) const;

    // Saves the ignore flag and sets the page's own, deletes the previous page, hides the My Runs
    // graph and calendar, and shows the title (string id, size 18) in the greeting label, or
    // hides the label for 0.
    void BeginPage(BOOL ignoreDeviceArrival, UINT titleId);

    // A page label: caption from the string table (0: none), font style of the language.
    UIStatic *AddPageLabel(UINT textId, const CRect &rect, UINT id, ARGB colour, int size, int alignment = 0,
                           BOOL multiLine = FALSE);

    // A page picture (PNG, language 1033).
    UIStatic *AddPagePicture(UINT imageId, const CRect &rect, UINT id);

    // A push button with the common look: pictures (language 1033) normal, disabled, pressed,
    // hover; caption from the string table (0: none).
    UIButton *AddPageButton(UINT textId, const CRect &rect, UINT id, UINT normal, UINT disabled, UINT pressed,
                            UINT hover, ButtonClickCallback callback, int size = 11);

    // The close button every page has (1193, posts WM_CLOSE).
    void AddCloseButton();

    // The Log Out button at the top right of the pages a logged-in user moves between (1093).
    void AddLogOutButton();

    // Repaints the whole dialog once a page is built.
    void EndPage();

    // Bold, or regular in Traditional Chinese.
    int PageFontStyle() const { return m_bNotTraditionalChinese ? 1 : 0; }

    // The status line (control 1187).
    void ShowStatusText(UINT textId);
    void ShowStatusTextWide(UINT textId);
    void ShowStatusTextMultiLine(UINT textId);
    void ShowRegisterDeviceFailed();
    void ShowEraseAccountFailed();
    void ShowStatusString(LPCWSTR text);

    // The status line's text emptied and repainted, when the page has one.
    void ClearStatusLine();

    static void OnCloseButton();

    // The title label with the user's first name (or user id), smaller for longer names; the My Runs
    // and My Goal pages show it.
    void ShowUserNameTitle();

    // Share with friend (1092) and Log Out (1093) of the My Runs and My Goal pages.
    void AddShareAndLogOutButtons();

  protected:
    // Makes room for `room` page controls; false when there is no memory for it.
    virtual bool ReservePageControls(std::size_t room);

  private:
    void ShowStatusLine(LPCWSTR text, const CRect &rect, int alignment, BOOL multiLine);

    // A string of the table in the dialog's language.
    CString LoadStringText(UINT id) const;

    // ==== KVTDlgNavigation.cpp: the navigation bar and page switching ====
  public:
    static void OnSaveChangesDiscard();

    static void OnNavHome();
    static void OnNavDeviceSetting();

    // The bar along the bottom edge of the main pages: home, Device Setting, My Runs, My Goal, (an
    // ignored flag), My Profile, My Support; a button whose flag is 0 is made disabled.
    virtual void BuildNavigationBar(BOOL home, BOOL deviceSetting, BOOL myRuns, BOOL myGoal, BOOL ignored,
                                    BOOL myProfile, BOOL mySupport);

    // The bar with the flags of the given page: its own button disabled, Device Setting as below.
    void BuildNavigationBarFor(NavigationPage page);

    // The bar's Device Setting flag on the pages that do not show that page: only once a monitor with
    // extended settings has had its workouts imported in this connection.
    BOOL DeviceSettingEnabled() const { return m_nDeviceTableFlag != 0 && m_bImported ? TRUE : FALSE; }
    static void OnNavMyRuns();
    static void OnNavMyGoal();
    static void OnNavMyProfile();
    static void OnNavMySupport();
    static void OnLogOut();

    // WM_KVT_CONFIRM_VIEW_SWITCH: asks about the Device Setting page's changes, then builds the page the
    // user asked for unless the user is to stay.
    virtual void OnConfirmViewSwitch();

  private:
    // Builds the page of a page state (home, My Runs, My Goal, My Profile, My Support, the log-out
    // confirmation); false for any other state, which builds nothing.
    bool BuildPageOfView(KvtView view);

    // A navigation button: the target page at once, or, from a modified Device Setting page, the
    // target kept as the page state and the save-changes question posted.
    void NavigateTo(KvtView target);

    // ==== KVTDlgLogin.cpp: the login pages ====
  public:
    virtual void ShowLoginErrorView();
    virtual void ShowReloginView();
    static void OnStartNewAccount();
    static void OnReloginContinue();

    // The Login button and Enter on the login pages.
    static void OnLoginButton();

  protected:
    // Shows the login page.
    virtual void ShowLoginView();

  private:
    // The login pages' fields: 1005 the name, 1004 the password (hidden), both taking 20 characters.
    void AddLoginFields();

    // ==== KVTDlgAccountForm.cpp: the account form New Account and My Profile share ====
  public:
    static void OnRadioFirst();
    static void OnRadioSecond();
    static void OnUnitsMetric();
    static void OnUnitsImperial();
    static void OnBirthDateChange();

  private:
    void ApplyMetricUnits();
    void ApplyImperialUnits();

    // The form the New Account and My Profile pages share: personal and login information, unit radios
    // and limits after `metric`. The profile form adds the old-password field.
    void AddAccountForm(bool profile, bool metric);

    // ==== KVTDlgNewAccount.cpp: the New Account page and sign-up ====
  public:
    // Sign up (and Enter on the New Account page): checks the form, stores and logs in the user, binds
    // the connected monitor and goes on to the upload prompt.
    static void OnSignUp();

    void SignUp();

    virtual void ShowNewAccountView();

    // ==== KVTDlgProfile.cpp: the My Profile page ====
    static void OnProfileClear();

    // My Profile's Save: checks the form, rewrites the user, writes an imported monitor's profile.
    static void OnProfileSave();

    void SaveProfile();

    virtual void ShowProfileView();

    // ==== KVTDlgHome.cpp: the home page ====
    // Reads the logged-in user's run totals into the members below; nothing of an earlier read is left
    // when this one fails.
    void ReadRunTotals();

    // Where the progress marker of an unreached goal sits, from the bar's start of travel: the share done
    // of 162 pixels while something of the target is left, else 100.
    static int GoalMarkerOffset(std::uint32_t target, std::uint32_t remaining);

    virtual void ShowHomeView();

    // ==== KVTDlgRuns.cpp: the My Runs page, its graph and calendar ====
    // The run graph's and the calendar's callbacks: each sends its message to the
    // application's main window.
    static void GraphPointCallback(UINT id, int point);
    static void GraphPrevCallback(UINT id);
    static void GraphNextCallback(UINT id);
    static void CalendarDateCallback(int id, int64_t date);

    // Builds the page: totals, goal line, run graph, calendar, graph buttons; or "Sorry, no
    // data!" when the user has nothing to show.
    virtual void ShowRunsView();

    // Redraws the run graph for the measure, period and form from the store.
    virtual void BuildRunGraph();

    // The graph buttons of the My Runs page.
    static void OnGraphDays();
    static void OnGraphWeeks();
    static void OnGraphMonths();
    static void OnGraphHeartRate();
    static void OnGraphMeasure2();
    static void OnGraphOptionOff();
    static void OnGraphOptionOn();

  private:
    void OnGraphPoint(int point);
    void OnGraphArrow(bool next);
    void OnDateSelected(LPARAM record);

    // The graph buttons' common steps: a measure and period, or a chart form, chosen.
    static void ChooseGraph(int measure, int period, UINT pressed);
    static void ChooseForm(int form, UINT pressed, UINT other);

    // ==== KVTDlgRunDetails.cpp: the run detail panel of the My Runs page ====
  public:
    // The detail panel of the My Runs page for the calendar's day, week or month.
    virtual void UpdateRunDetails();

    // The full name of month 1-12 in the dialog's language; empty for any other number.
    CString GetMonthName(int month) const;

    // ==== KVTDlgGoalSummary.cpp: progress towards the current goal ====
    // Re-reads the current goal into m_GoalSummary.
    void UpdateGoalSummary();

    // The goal line of the My Runs page ("Goal:<5.0km/7days> 2.7km to go"); empty when no goal
    // line is shown.
    CString GoalLineText() const;
    // What is still to go of the current goal, as the goal line and the home page word it ("2.7km to
    // go", "less than 1hours to go"); for a goal not yet reached.
    CString GoalToGoText() const;

    // ==== KVTDlgGoal.cpp: the My Goal page: the goal form and the goal list ====
    static void OnGoalKindDistance();
    static void OnGoalKindTime();
    static void OnGoalKindCalories();
    static void OnGoalPeriodDays();
    static void OnGoalPeriodWeeks();
    static void OnGoalPeriodMonths();
    static void OnGoalEditChange();
    static void OnGoalListSelect(int index);

    // Create New, Edit and Delete of the goal form, and the goal list's Delete (called with the goal's
    // id before the list removes its item).
    static void OnGoalCreateNew();
    static void OnGoalEdit();
    static void OnGoalDelete();
    static void OnGoalListDelete(int goalId);

    virtual void ShowGoalView();

  protected:
    // Sizes the buffer of the goal list to `count` records; false when there is no memory for it.
    virtual bool AllocateGoalRecords(std::vector<GoalRecord> *records, std::size_t count);

  private:
    void FillGoalForm(int index);

    // The My Goal page's steps (KVTDlgGoal.cpp).
    struct GoalEntry;

    // Reads and checks the goal form; false, with the first failure in the status line, when it does
    // not make a goal.
    bool ReadGoalForm(GoalEntry *entry);

    // All the user's goals in the store's order; none when they cannot be read (message 225 when
    // there is no memory for them).
    std::vector<GoalRecord> ReadAllGoals();

    // Empties the goal list and fills it from the store again, keeping the selected goal selected.
    void ReloadGoalList();
    void CreateGoal();
    void EditSelectedGoal();
    void DeleteSelectedGoal();
    void DeleteListedGoal(int goalId);

    // Checks `pressed` of a radio group and makes its row the only enabled one, when it is checked.
    void SelectRadioRow(std::size_t pressed, const UINT (&buttons)[3], const UINT (&fields)[3],
                        const UINT (&labels)[3][2]);

    // ==== KVTDlgDeviceSettings.cpp: the Device Setting page and the settings write-back ====
  public:
    // The Device Setting page (page state 4).
    virtual void ShowDeviceSettingView();

    // Rewrites the header of the connected monitor's workout file with the user's name and profile
    // and the device settings, over the monitor's transport; with freshHeader a new header that counts
    // no records. Copies the units flag into the profile settings' metric field. False on any failure.
    // Nothing is written to a monitor whose identity differs from the user's stored one (nor to another
    // monitor the write finds in its place); m_bWriteFoundOtherMonitor then says so.
    virtual bool WriteDeviceSettings(bool freshHeader);
    bool m_bWriteFoundOtherMonitor = false;

    // Its Save, and the Save of the save-changes prompt shown when that page is left modified: both
    // check the step lengths, write the settings to an imported monitor and clear the modified flag.
    static void OnDeviceSettingSave();
    static void OnSaveChangesSave();

    // Makes the page itself as a page control (id 115) with the device's languages and both settings
    // records, and keeps it as the Device Setting child; null when it could not be made.
    UIDeviceSettingDlg *CreateDeviceSettingPage();

    // The Device Setting page's modified flag (FALSE without that page).
    virtual BOOL IsChildPageModified() const;
    virtual void SetChildPageModified(BOOL modified);

    // The device settings page's Default takes these units.
    BOOL IsMetricUnits() const override { return m_bMetric; }

  private:
    // The save step of the Device Setting page, from its Save or from the save-changes prompt.
    void SaveDeviceSettingPage(bool fromSavePrompt);

    // ==== KVTDlgSupport.cpp: the My Support page ====
  public:
    // The version line of the My Support page: "<product> Version <version>", or the text that says it
    // is not available.
    CString VersionText();

    virtual void ShowSupportView();

  protected:
    // Reads the program's version block into `version`; 1 when it could be read.
    virtual int LoadProgramVersion(CModuleVersion *version);

    // ==== KVTDlgRemoveAccount.cpp: removing an account ====
  public:
    static void OnRemoveAccountCancel();
    static void OnRegisterNow();
    static void OnRegisterLater();

    // Remove Account of the My Support page: the warning page, unless the maker's other program runs.
    static void OnRemoveAccount();

    // Proceed on the warning page: deletes the account with everything it owns.
    static void OnRemoveAccountProceed();

    void ShowRemoveAccountView();
    void ShowAccountDeletedView();

    // ==== KVTDlgShare.cpp: the share page ====
    // The share page's Ok: rebuilds the page, then hands the share picture to the mail program
    // with COM ended on this thread while the mail program's window is open.
    static void OnShareOk();

    static void OnShareCancel();

    virtual void ShowShareConfirmView();
    static void OnShareWithFriend();

    // ==== KVTDlgSharePicture.cpp: the share picture ====
    // Draws the results picture (of the goal selected in the goal list, or of the My Runs page's
    // period) on image 490 into m_pSharePicture and saves it as JPEG at m_strSharePicturePath. No
    // picture is kept for heart rate over weeks or months, or without the background image. When
    // the save fails the file at the path is removed, so that no older picture can be mailed as
    // this one. Returns 1.
    virtual int RenderSharePicture(BOOL goalMode);

    // The texts the picture shows and where; FALSE when the picture is not to be drawn at all.
    BOOL BuildSharePictureTexts(BOOL goalMode, std::vector<SharePictureText> *texts) const;

    // ==== KVTDlgSocial.cpp: the social-site application ====
    // Stores the social-site credentials for the logged-in user; 1 when stored.
    int SaveWebAppCredentials(LPCWSTR email, LPCWSTR password);

    // 1 when the social-site application page answers within the tries (any HTTP answer
    // counts), with the pause between tries; 0 otherwise. No try, or several with a negative
    // pause, is 0 at once.
    virtual int IsInternetReachable(int pauseMs, int tries);

    // WM_KVT_SHARE_TO_WEBAPP: asks for the credentials, checks and stores them and opens the
    // application page; a refusal leads to OpenWebAppPage.
    virtual void ShareToWebApp();

    // WM_KVT_OPEN_WEBAPP_PAGE: the re-entry dialog, then the application page when it succeeded.
    virtual void OpenWebAppPage();

    // Opens the address in the default browser; 1 when the browser was started.
    virtual int OpenUrlInBrowser(const std::u16string &address);

    // ==== KVTDlgArrival.cpp: the device-arrival flow: log-in, import, upload and their pages ====
    // The connected monitor's workout import for the logged-in user, with the results of the device
    // layer's ImportWorkouts, or kImportOtherMonitor (nothing read or written) for a monitor whose
    // identity differs from the user's stored one. A re-dating request is used up by the import,
    // whatever its result.
    virtual int ImportWorkouts();
    static constexpr int kImportOtherMonitor = -100;

    // The logged-in user as the monitor's file header carries it (import and settings write-back).
    WorkoutProfile OwnerProfile() const;

    // Sends the runs the on-line service lacks with the user's social-site credentials; 1 or 0.
    virtual int UploadRuns();

    // The upload prompt's Yes (also the error pages' Retry and the date prompt's Continue) and No.
    void OnUploadYes();
    void OnUploadNo();

    // "Add device to A/C" on the device-mismatch page.
    void OnAddDeviceToAccount();

    // Retry and Continue of the error pages; Retry of the settings save-error page.
    void OnErrorRetry();
    void OnContinueToHome();
    void OnSaveErrorRetry();

    // The abnormal-data page's Erase, and the erase-warning page's Cancel and Proceed.
    void OnErase();
    void OnEraseWarningCancel();
    void OnEraseProceed();

    // The units flag and the distance unit label ("km" or "miles").
    void SetDistanceUnit(BOOL metric);

    // The pages of the flow.
    void ShowAbnormalDataView();
    void ShowEraseWarningView();

    virtual void ShowUploadPromptView();
    virtual void ShowDeviceMismatchView();
    virtual void LoginWithPassword(const char16_t *userId, const char16_t *password);
    virtual void OnLogin();
    virtual void AskLastRunDate();

  private:
    // With the wait cursor: waits while a device check is pending, at most 20 sleeps of 500 ms.
    void WaitWhileDeviceCheckPending();

    // Asks the watcher for one device check and waits for it as above.
    void RequestDeviceCheckAndWait();

    // Posts the prompt that tells why no device was found, chosen by the HID flags.
    void PostNoDevicePrompt();

    // Sets the monitor's clock over the transport of its type; a failure is not reported.
    void SetClockByDeviceType();

    // After a successful KvtDatabase::Login: the user's record, password and credentials.
    void LoadLoggedInUser();
    void SetDisplayName(const char16_t *firstName, const char16_t *lastName);

    // The page a failed import leads to.
    void ShowImportFailure(int result);

    // The import under the caller's wait cursor: done, the connection counts as imported; failed, the
    // cursor is given back and the failure's page shown. True when it was done.
    bool ImportOrShowFailure(CWaitCursor &wait);

    // Probe, credential check and upload with stored social-site credentials; ends on the home page,
    // or on the profile page when the service refuses the credentials.
    void SyncRunsAndShowHome();

    // ==== KVTDlgDevice.cpp: device objects, the watcher, device changes, the monitor's identity ====
  public:
    // Device checks requested or running and not finished; 0 without a watcher.
    std::int32_t PendingDeviceChecks() const;

    // The found monitor carries another identity than the one stored for the logged-in user, or, with
    // none stored, another account holds it: it is someone else's, and neither imported nor written.
    bool FoundMonitorIsAnothers() const;

    // Tells the user for a moment that the monitor went; device arrivals wait meanwhile.
    void ShowConnectStatusDlg();

  protected:
    BOOL OnDeviceChange(UINT eventType, DWORD_PTR data) override;

    // The device wrapper (loads the Ulvex library).
    virtual std::shared_ptr<UlvexDevice> CreateDeviceWrapper();

    // The watcher's view of the device wrapper and the ID pair; it keeps both alive.
    virtual std::shared_ptr<DeviceWatcherBinding> CreateWatcherBinding();

    // Builds the device watcher over the owned device objects and starts its thread; false
    // when no thread could be started (device changes then request no check).
    bool DeviceWorkerThread();

  private:
    void WaitForFirstDeviceCheck();

    void StopDeviceWatcher();

    // Copies what the watcher's checks found into the device members.
    void TakeFoundDevice();
    void OnDeviceArrived();
    void OnDeviceRemoved();

    // The device's identity matches the one stored for the user, storing it when none is.
    // False also when the stored one cannot be read (unreadable is set then).
    bool DeviceMatchesStoredIdentity(bool *unreadable);
    enum class StoredIdentityAnswer
    {
        Unreadable,
        NoneStored, // and no other account holds the found one
        Same,
        Another,
        HeldByAnotherAccount, // none stored, and another account holds the found one
    };

    // The found device's identity against the one stored for the logged-in user; stores nothing.
    StoredIdentityAnswer CompareWithStoredIdentity() const;

    // The found device's identity as the store keeps it.
    std::u16string FoundIdentity() const;

    // The identity the monitor a transfer opens must carry (single-byte text, as devices give it): the
    // one stored for the user, or, while none is stored or it cannot be read, the found one.
    std::string OwnersMonitorIdentity() const;
    // The connected monitor as the device members describe it, with the owner's identity: the one
    // record the import and the settings write reach the monitor by.
    ConnectedMonitor ConnectedMonitorRecord() const;
    // What a flow does once it has taken the device check's findings: the log-in button, the
    // start-up log-in and an arrival differ only in these.
    enum class UnreadableIdentityStep
    {
        Home,         // the stored identity cannot be read: the home page
        UploadPrompt, // ... the upload prompt, where the user decides
    };
    struct FoundMonitorWay
    {
        bool promptWhenNone; // no monitor: the prompt telling why (else nothing: its removal follows)
        UnreadableIdentityStep whenUnreadable;
        bool setClock;           // the clock of a monitor whose identity was compared is set
        bool promptWhenUsersOwn; // the user's own monitor: the upload prompt (else the caller imports)
    };
    // The identity, clock and prompt steps after a monitor was looked for; true only when the monitor
    // is the user's own and the way leaves the next step to the caller.
    bool MeetFoundMonitor(const FoundMonitorWay &way);

    // ==== KVTDlgDeviceErrors.cpp: the device error pages and prompts, and log-out ====
  public:
    // A full page that ends the program: Exit and the close button.
    void ShowLogOutErrorView();

    virtual void ShowLogOutConfirmView();
    virtual void PromptDeviceNotDetected();
    virtual void PromptDongleOnly();
    virtual void PromptDeviceNotReady();
    virtual void ShowRetrieveErrorView();
    virtual void ShowUploadDisconnectedView();

    // The page shown when the user's data could not be written to the monitor after sign-up.
    virtual void ShowSaveErrorView();

    // Yes on the log-out confirmation; Log Out of the error, abnormal-data and erase-warning pages.
    virtual void DoLogOut();

    // No on the log-out confirmation: the page of the page state, else the home page.
    void OnLogOutCancel();

  private:
    // A device prompt (title and two messages): Re-login logs out, Continue goes home.
    void RunDevicePrompt(UINT titleId, UINT firstMessageId, UINT secondMessageId);

    // The import and save error pages: the greeting, the text in the status control, Log Out, Retry
    // (with the given action), Continue, and a navigation bar with every button disabled.
    void ShowDeviceErrorPage(UINT textId, ButtonClickCallback retry);

    // The user's first name (the user id without one) in the title label, smaller as it grows.
    void ShowUserGreeting();

    // ==== state, each group under the file that owns it, in the order of construction ====
  public:
    // ---- KVTDlgMessages.cpp: the command-line log-in, set before the dialog runs ----
    CString m_strCmdUser;
    CString m_strCmdPassword;

    // ---- KVTDlgLifecycle.cpp: language, icon, texts and the data folder ----
    LANGID m_nLanguage;
    BOOL m_bNotTraditionalChinese;
    HICON m_hIcon = nullptr;
    std::array<CString, 7> m_strDayNames;
    // Nothing reads the page texts (kept because the design names them).
    std::array<CString, 13> m_aPageTexts;
    // KVTDlgSharePicture.cpp: where the share picture goes.
    CString m_strSharePicturePath;
    // The last share picture drawn (none when nothing was drawn), and whether it reached the file.
    std::unique_ptr<Gdiplus::Bitmap> m_pSharePicture;
    BOOL m_bSharePictureSaved = FALSE;
    // The data folder with a closing separator.
    std::array<char16_t, kTextSize> m_szDataFolder{};

    // ---- KVTDlgLifecycle.cpp and KVTDlgDevice.cpp: the controls, the store and the device objects ----
    std::unique_ptr<CDataGraph> m_pRunGraph;
    std::unique_ptr<CCalendar> m_pCalendar;
    std::unique_ptr<UIStatic> m_pGreeting;
    std::unique_ptr<KvtDatabase> m_pDatabase;
    // Shared with the watcher's views of them, so that a watcher let go at closing keeps
    // what it may still use.
    std::shared_ptr<UlvexDevice> m_pDevice;
    std::shared_ptr<UsbIdPair> m_pUsbIds;
    std::shared_ptr<DeviceCommandSession> m_pCommandSession;

    // ---- KVTDlgPages.cpp: the current page ----
    std::vector<std::unique_ptr<CWnd>> m_aPageControls;
    CWnd *m_pChildPage = nullptr;
    EnterAction m_pfnEnterAction = nullptr;
    KvtView m_nCurrentView = KvtView::Home;

    // ---- KVTDlgMessages.cpp and the flows that raise them: modal prompts that are up, if any ----
    CDialog *m_pPromptDlg = nullptr;
    CContinueCancelDlg2 *m_pDateDlg = nullptr;
    CDialog *m_pMessageDlg = nullptr;
    CDialog *m_pSaveChangesDlg = nullptr;
    // The save-changes question is posted and not yet answered (or dropped).
    bool m_bViewSwitchAsked = false;
    CDialog *m_pSocialSiteDlg = nullptr;
    CDialog *m_pSocialLoginDlg = nullptr;

    // ---- KVTDlgArrival.cpp (LoadLoggedInUser): the logged-in user ----
    BOOL m_bLoggedIn = FALSE;
    BOOL m_bImported = FALSE;
    std::array<char16_t, kTextSize> m_szPassword{};
    std::array<char16_t, kTextSize> m_szUserId{};
    std::array<char16_t, kTextSize> m_szDisplayName{};
    std::array<char16_t, kTextSize> m_szFirstName{};
    std::array<char16_t, kTextSize> m_szLastName{};
    std::array<char16_t, kTextSize> m_szWebUser{};
    std::array<char16_t, kTextSize> m_szWebPassword{};
    // KVTDlgAccountForm.cpp: the account form's unit-conversion memory: the height in centimetres last
    // entered or shown and the weight in pounds last entered. Set afresh whenever a form page is built, and
    // never the user's own values: a unit switch on a form that is left unsaved changes nothing of the user.
    int m_nHeightCm = 0;
    int m_nWeightLb = 0;
    // The logged-in user's stored height in centimetres: what the monitor's header carries and
    // My Profile shows.
    int m_nUserHeightCm = 0;
    // The logged-in user's stored weight in kilograms: what the monitor's header carries.
    int m_nWeightKg = 0;
    int m_nAge = 0;
    int m_nGender = 0;
    // The rest of the logged-in user's stored profile: date of birth and the unit codes (height 3 cm,
    // 4 feet and inches; weight 5 kg, 6 lbs).
    DateParts m_BirthDate{};
    int m_nHeightUnit = 0;
    int m_nWeightUnit = 0;
    // KVTDlgHome.cpp (ReadRunTotals): the run totals of the logged-in user as the home and My Runs pages
    // last read them.
    // Lifetime sums outgrow 32 bits long before a page's figures do.
    std::uint64_t m_nTotalDistance = 0; // metres, running plus walking
    std::uint64_t m_nTotalDuration = 0; // seconds
    std::uint32_t m_nRunCount = 0;
    // KVTDlgDeviceSettings.cpp: the monitor languages offered on the device settings page, as the last
    // import left them.
    DeviceLanguageList m_aLanguageList;
    // KVTDlgArrival.cpp (SetDistanceUnit): the units the pages show, and the date the date prompt took.
    BOOL m_bMetric = FALSE;
    CString m_strDistanceUnit;
    // Nothing reads these two (kept because the design names the short distance label and the time label).
    CString m_strDistanceUnitShort;
    CString m_strTimeUnit;
    DWORD m_nEnteredDate = 0;

    // ---- KVTDlgDevice.cpp: what the device checks found (filled from the watcher on its messages) ----
    BOOL m_bIgnoreDeviceArrival = TRUE;
    BOOL m_bSavedIgnoreDeviceArrival = TRUE;
    BOOL m_bDeviceFound = FALSE;
    BOOL m_bHidAnswered = FALSE;
    std::uint8_t m_nHidState = 2;
    std::uint8_t m_chDriveLetter = kNoDriveLetter;
    std::array<char, kDeviceIdSize> m_szDeviceId{};
    std::uint32_t m_nDeviceTableFlag = 0;
    FirmwareVersion m_FirmwareVersion;

    // ---- KVTDlgArrival.cpp: workout import ----
    BOOL m_bUserDateSet = FALSE;
    int m_nWorkoutRecordCount = 0;
    // The latest stored run as the workout validation last read it (all zero without runs).
    DateParts m_LastRunDate{};
    TimeParts m_LastRunTime{};
    UserProfileSettings m_ProfileSettings;
    DeviceSettings m_DeviceSettings;

    // ---- KVTDlgRuns.cpp: the My Runs graph ----
    int m_nGraphPeriod = 0;
    BOOL m_bResetGraphScroll = FALSE;
    // Local calendar time (seconds since 1970) of the graph's newest point.
    std::int64_t m_tGraphAnchor = 0;
    int m_nGraphMeasure = 0;
    int m_nGraphForm = 0;
    BOOL m_bHasHeartRate = FALSE;
    // KVTDlgGoalSummary.cpp: the current goal's progress.
    GoalSummary m_GoalSummary;

    // ---- KVTDlgRunDetails.cpp: the run detail panel's texts, kept between builds ----
    CString m_strDetailTitle;
    CString m_strDetailEndTime;
    CString m_strDetailHeartRate;
    CString m_strDetailRunSteps;
    CString m_strDetailWalkSteps;
    CString m_strDetailDuration;
    CString m_strDetailRunDistance;
    CString m_strDetailWalkDistance;
    CString m_strDetailCalories;
    CString m_strDetailSpeed;
    CString m_strDetailRunCount;

    // ---- KVTDlgMessages.cpp and KVTDlgLifecycle.cpp: window state ----
    BOOL m_bEraseBackground = TRUE;
    BOOL m_bRepaintOnActivate = FALSE;
    BOOL m_bClosing = FALSE;
    // Set when the set-up started COM on the UI thread, so that only then does the end stop it.
    BOOL m_bComInitialized = FALSE;

    // ---- KVTDlgDevice.cpp: the device watcher ----
  protected:
    std::unique_ptr<DeviceWatcher> m_pWatcher;
    // Brings the system's device events to this window as WM_DEVICECHANGE while it lives.
    vxwin::DeviceChangeNotifier m_DeviceChanges;
    // How long closing waits for the watcher to end.
    DWORD m_nCloseWaitMs = 10000;
    // Set when the watcher did not end at closing and was let go.
    bool m_bWatcherLetGo = false;
};
