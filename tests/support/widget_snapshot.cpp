#include "widget_snapshot.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace tervanis::test {

namespace {

// Layouts post their requests; nested layouts post again while handling them, so a few rounds are needed.
void settle(QWidget *widget)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (QLayout *layout = widget->layout()) {
            layout->activate();
        }
    }
}

} // namespace

QString snapshotDir()
{
    return testsupport::testBinaryPath(QStringLiteral("screens"));
}

QString snapshot(QWidget *widget, const QString &name, QSize size)
{
    if (!widget || name.isEmpty()) {
        return {};
    }
    const QDir root(snapshotDir());
    const QString path = QDir::cleanPath(root.filePath(name + QStringLiteral(".png")));
    if (QDir::isAbsolutePath(name) || !path.startsWith(root.path() + QLatin1Char('/'))) {
        qWarning().noquote() << "snapshot name leaves the screens folder:" << name;
        return {};
    }
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return {};
    }

    if (size.isValid()) {
        widget->resize(size);
    }
    widget->ensurePolished();
    if (widget->isWindow() && !widget->isVisible()) {
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget)) {
            return {};
        }
    }
    if (size.isValid() && widget->size() != size) {
        // Showing may apply a minimum size hint; the caller asked for this exact size.
        widget->resize(size);
    }
    settle(widget);

    const QPixmap picture = widget->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        return {};
    }
    return path;
}

} // namespace tervanis::test
