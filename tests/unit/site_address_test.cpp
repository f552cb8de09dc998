/*
 * Checks that siteAddress returns a stored preference only when it is an http or https address
 * with a host, trimmed and with scheme and host in lower case.
 */
#include "SiteAddress.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SiteAddress, OnlyAWebAddressFromThePreferencesCounts)
{
    // The user's real preferences are never touched.
    QTemporaryDir folder;
    // Must come before the QSettings object is made, since setPath doesn't affect existing ones.
    // The assertion below stops the test before its first write if the redirection failed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings preferences("Tandem", "Tandem");
    ASSERT_TRUE(preferences.fileName().startsWith(folder.path()));

    EXPECT_TRUE(siteAddress().isEmpty()) << "no address until one is set";

    struct Case {
        const char *setting;
        const char *expected;  // empty: no address
    };
    const Case cases[] = {
        {"https://example.com/support", "https://example.com/support"},
        {"  http://example.com  ", "http://example.com"},
        {"HTTPS://EXAMPLE.COM", "https://example.com"},
        {"", ""},
        {"example.com", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com", ""},
        {"https://", ""},
    };
    for (const Case &c : cases) {
        preferences.setValue(kSiteAddressKey, QString::fromUtf8(c.setting));
        // Writes the value to the file now instead of when Qt's event loop would.
        preferences.sync();
        EXPECT_EQ(siteAddress().toString(), QString::fromUtf8(c.expected)) << c.setting;
    }
}

}  // namespace
