// The toolkit's settings kept away while its dialogs come and go.
#include "platform/Exceptions.h"
#include "platform/ToolkitSettings.h"
#include "platform/UserRegistry.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The user's settings in a folder of the test's own, and back where they
// were for the tests that follow.
class ToolkitSettingsAway : public ::testing::Test {
protected:
    const QTemporaryDir config;
    const QString before = platform::userSettingsFolder();

    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    }
    void TearDown() override { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, before); }

    static bool writable()
    {
        platform::UserRegistry store("Maker", "Tool");
        store.writeString("Settings", "Key", "1");
        try {
            store.flush();
            return true;
        } catch (const platform::Error&) {
            return false;
        }
    }
};

}  // namespace

TEST_F(ToolkitSettingsAway, HoldsNestAndTheLastOnePutsTheUsersFolderBack)
{
    {
        const platform::ToolkitSettingsAway outer;
        EXPECT_FALSE(writable());
        {
            const platform::ToolkitSettingsAway inner;
            EXPECT_FALSE(writable());
        }
        // The outer hold still keeps it away.
        EXPECT_FALSE(writable());
    }
    EXPECT_TRUE(QDir(config.path()).isEmpty());
    EXPECT_TRUE(writable());
    EXPECT_EQ(platform::UserRegistry("Maker", "Tool").fileName(), config.filePath("Maker/Tool.conf"));
}

TEST_F(ToolkitSettingsAway, AHoldThatFailsLeavesTheNextOnesHolding)
{
    const auto failing = []() -> QString { throw std::bad_alloc(); };
    EXPECT_THROW(platform::ToolkitSettingsAway {failing}, std::bad_alloc);
    EXPECT_TRUE(writable());
    {
        const platform::ToolkitSettingsAway away;
        EXPECT_FALSE(writable());
    }
    EXPECT_TRUE(writable());
}
