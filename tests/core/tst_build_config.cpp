#include <QTest>

#include "build_config.h"

// The release name is part of every error report and telemetry check-in; a configure step that loses it
// would make reports unattributable.
class TestBuildConfig : public QObject
{
    Q_OBJECT
private slots:
    void releaseNameIsSet()
    {
        QCOMPARE(QString::fromUtf8(TERVANIS_BUILD_RELEASE), QStringLiteral("tervanis-softphone@1.0.50"));
        QCOMPARE(QString::fromUtf8(TERVANIS_BUILD_VERSION), QStringLiteral("1.0.50"));
    }
};

QTEST_GUILESS_MAIN(TestBuildConfig)
#include "tst_build_config.moc"
