#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tervanis"));
    QLabel label(QStringLiteral("Tervanis"));
    label.show();
    return app.exec();
}
