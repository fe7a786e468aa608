/*
 * Builds the header and outer column shared by the side panels of the conference page, and paints
 * their background. The builder returns the column for the caller to fill below the header, along
 * with a close button it leaves unconnected. The painting function opens a painter on the panel
 * itself, so it belongs in that panel's paint event.
 */
#include "features/video/meeting_panel_frame.h"

#include "core/i18n/app_localizations.h"
#include "features/video/video_widgets.h"
#include "shared/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tervanis {

MeetingPanelFrame buildMeetingPanelFrame(QWidget *panel, int width, const QString &title)
{
    panel->setFixedWidth(width);
    panel->setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(panel);
    // One pixel stays free on the left, so that children do not cover the edge line
    // paintMeetingPanel draws at x = 0.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(panel);
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(6);
    auto *titleLabel = plainLabel(title, header);
    titleLabel->setFont(videoFont(15, 600));
    titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(MeetingPalette::text.name()));
    row->addWidget(titleLabel);
    auto *extras = new QHBoxLayout;
    extras->setSpacing(4);
    // The stretch gives this row the spare width, which keeps the close button at the right even
    // with no extras.
    row->addLayout(extras, 1);
    auto *close = videoIconButton(
        VideoIcon::close, MeetingPalette::muted, 20, AppLocalizations::current().meetingClose(), header);
    row->addWidget(close);
    column->addWidget(header);

    auto *rule = new QWidget(panel);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(MeetingPalette::edge.name()));
    column->addWidget(rule);
    return MeetingPanelFrame {column, extras, titleLabel, close};
}

void paintMeetingPanel(QWidget *panel)
{
    QPainter painter(panel);
    painter.fillRect(panel->rect(), MeetingPalette::panel);
    painter.fillRect(QRect(0, 0, 1, panel->height()), MeetingPalette::edge);
}

} // namespace tervanis
