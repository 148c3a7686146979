// The documentation page that the link on the settings page opens.
#pragma once

#include <QString>

// The device maker's public API documentation.
inline constexpr char16_t DefaultDocumentationUrl[] = u"https://api-documentation.homewizard.com/";

// The address from the setting "documentation/url", else the default.
QString DocumentationUrlSetting();
