#pragma once

#include <QUrl>

// The web-site address the site button opens, kept in the user's preferences (QSettings
// "Tandem"/"Tandem") under kSiteAddressKey. There is none until one is set, and the button stays
// disabled; only http and https addresses count, so the preference cannot launch other programs.
inline constexpr char kSiteAddressKey[] = "SiteAddress";

// An empty QUrl when there is no usable address.
QUrl siteAddress();
