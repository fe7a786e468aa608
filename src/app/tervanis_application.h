#pragma once

#include <QApplication>

namespace tervanis {

// The application object. An exception that escapes an event handler or a slot is recorded in the crash log
// under the source "qt" and the event is dropped, instead of unwinding through the event loop.
class TervanisApplication : public QApplication
{
    Q_OBJECT

public:
    TervanisApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tervanis
