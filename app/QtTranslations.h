#pragma once

class QCoreApplication;

namespace talvo {

// Loads Qt's own Chinese translations (Debian's qt6-translations-l10n), so that the standard
// buttons of message boxes read "确定" and "取消". False when they are not installed: the
// buttons then keep Qt's English.
bool installChineseTranslations(QCoreApplication& app);

}  // namespace talvo
