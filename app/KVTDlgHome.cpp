// The home page: where the user lands after a log-in, an import or a saved profile. It greets the
// user and sums up the results: lifetime run totals and the progress of the current goal.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/ControlIds.h"
#include "app/DialogText.h"
#include "app/KVTDlg.h"
#include "app/RunFigures.h"
#include "platform/sys/LocalTime.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/GoalProgress.h"
#include "store/KvtDatabase.h"
#include "store/Units.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
constexpr UINT kWelcomeTitle = kStrWelcome;

// How far the marker travels along the bar for a goal just begun to one all but done.
constexpr std::uint32_t kMarkerTravel = 162;
// Where the marker sits when the share done cannot be told (nothing left, or more left than the
// target).
constexpr int kMarkerUnknown = 100;

// Longer greetings get smaller type so that they stay on their one line.
int GreetingFontSize(int length)
{
    if (length > 64)
        return 10;
    if (length > 54)
        return 12;
    if (length > 49)
        return 14;
    if (length > 44)
        return 16;
    return 18;
}

bool LaterThanToday(const DateParts &date)
{
    vxsys::LocalFields today{};
    if (!vxsys::LocalFieldsFromTime(vxsys::CurrentTime(), &today))
        return false;
    if (date.year != today.year)
        return date.year > today.year;
    if (date.month != today.month)
        return date.month > today.month;
    return date.day > today.day;
}
} // namespace

void CKVTDlg::ReadRunTotals()
{
    // The store writes nothing when it cannot read: without this a failed read would show what the
    // last read (perhaps of another page, or of the user before) left in the members.
    m_nTotalDistance = 0;
    m_nTotalDuration = 0;
    m_nRunCount = 0;
    if (m_pDatabase)
        m_pDatabase->GetRunTotals(&m_nTotalDistance, &m_nTotalDuration, &m_nRunCount);
}

int CKVTDlg::GoalMarkerOffset(std::uint32_t target, std::uint32_t remaining)
{
    const std::optional<std::uint32_t> share = vxgoal::ShareDone(target, remaining, kMarkerTravel);
    return share ? static_cast<int>(*share) : kMarkerUnknown;
}

void CKVTDlg::ShowHomeView()
{
    BeginPage(FALSE, kWelcomeTitle);
    m_nCurrentView = KvtView::Home;
    UpdateGoalSummary();
    ReadRunTotals();

    const CString name(TextOrElse(m_szDisplayName, m_szUserId));
    if (UIStatic *greeting = AddPageLabel(0, CRect(220, 100, 670, 122), kCtlHomeGreeting, vxcolour::kCharcoal,
                                          GreetingFontSize(name.GetLength())))
    {
        greeting->SetFontStyle(1);
        greeting->SetText(name.GetString());
    }
    AddPagePicture(kImgHomePicture, CRect(40, 110, 200, 270), kCtlHomePicture);
    AddPagePicture(kImgSidePicture, CRect(480, 330, 680, 460), kCtlSidePicture);
    for (const auto &[id, rect] :
         {std::pair{1048u, CRect(220, 127, 670, 128)}, std::pair{1049u, CRect(220, 240, 670, 241)}})
        if (UIStatic *line = AddPageLabel(0, rect, id, vxcolour::kCharcoal, 10))
        {
            line->SetTransparent(FALSE);
            line->SetBkColor(vxcolour::kCharcoal);
        }

    const GoalSummary &goal = m_GoalSummary;
    const bool goalShown = goal.HasGoal() && (goal.target != 0 || goal.targetDistance > 0.0);
    if (m_nRunCount > 0 || goalShown)
    {
        const int valueSize =
            m_nRunCount > 999 || m_nTotalDistance > 9999000 || m_nTotalDuration > 3599999 ? 14 : 16;
        CString count;
        count.Format(u"%ld", m_nRunCount);
        CString distance;
        distance.Format(u"%#.1f%s",
                        vxunits::DistanceInUnit(static_cast<double>(m_nTotalDistance), m_bMetric != 0),
                        LoadStringText(m_bMetric ? kStrUnitKm : kStrUnitMiles).GetString());
        CString time;
        time.Format(u"%llu%s%02llu%s%02llu%s", m_nTotalDuration / 3600,
                    LoadStringText(kStrShortHr).GetString(), (m_nTotalDuration % 3600) / 60,
                    LoadStringText(kStrShortMin).GetString(), m_nTotalDuration % 60,
                    LoadStringText(kStrShortSec).GetString());
        const struct
        {
            UINT captionId, caption;
            CRect captionRect;
            UINT valueId;
            const CString &value;
            CRect valueRect;
        } totals[] = {
            {kCtlRunCountLabel, kStrTotalRuns, CRect(220, 132, 260, 156), kCtlRunCount, count,
             CRect(260, 132, 315, 154)},
            {kCtlTotalDistanceLabel, kStrTotalDistance, CRect(315, 132, 368, 156), kCtlTotalDistance,
             distance, CRect(368, 132, 475, 154)},
            {kCtlTotalTimeLabel, kStrTotalTime, CRect(475, 132, 510, 156), kCtlTotalTime, time,
             CRect(510, 132, 679, 154)},
        };
        for (const auto &t : totals)
        {
            AddPageLabel(t.caption, t.captionRect, t.captionId, vxcolour::kCharcoal, 10, 0, TRUE);
            if (UIStatic *value = AddPageLabel(0, t.valueRect, t.valueId, vxcolour::kCharcoal, valueSize))
                value->SetText(t.value.GetString());
        }
    }

    if (goalShown)
    {
        if (UIStatic *line =
                AddPageLabel(0, CRect(220, 208, 670, 209), kCtlHomeRule, vxcolour::kCharcoal, 10))
        {
            line->SetTransparent(FALSE);
            line->SetBkColor(vxcolour::kCharcoal);
        }
        AddPageLabel(kStrGoalColon, CRect(220, 214, 270, 234), kCtlHomeGoalLabel, vxcolour::kCharcoal, 12);
        const CString target = goal.TargetText(u" ");
        if (UIStatic *label =
                AddPageLabel(0, CRect(270, 214, 670, 234), kCtlHomeGoalText, vxcolour::kCharcoal, 12))
            label->SetText(target.GetString());

        if (goal.goal->status)
        {
            AddPagePicture(kImgGoalBarReached, CRect(220, 174, 638, 197), kCtlGoalBar);
            AddPagePicture(kImgGoalBarBadge, CRect(612, 165, 625, 180), kCtlGoalBarBadge);
            AddPageLabel(kStrFinished, CRect(480, 158, 608, 172), kCtlGoalState, vxcolour::kBlue, 10, 2);
        }
        else
        {
            AddPagePicture(kImgGoalTrack, CRect(224, 174, 642, 197), kCtlGoalBar);
            const int p = GoalMarkerOffset(goal.target, goal.remaining);
            AddPagePicture(kImgGoalMarker, CRect(454 + p, 170, 467 + p, 185), kCtlGoalMarker);
            const CString left = GoalToGoText();
            if (UIStatic *label =
                    AddPageLabel(0, CRect(380, 156, 642, 170), kCtlGoalState, vxcolour::kRed, 10, 2))
                label->SetText(left.GetString());
            // The goal's days are over and it was not reached.
            if (!LaterThanToday(goal.goal->end))
                AddPageLabel(kStrNotFinished, CRect(246, 160, 366, 172), kCtlGoalNotFinished, vxcolour::kRed,
                             10);
        }
    }

    BuildNavigationBarFor(NavigationPage::Home);
    AddCloseButton();
    AddLogOutButton();
    EndPage();
}
