// The texts of the recognition wizard and its scanning window in the installed translation.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace partivona {

inline QString WizardText(const char* source) { return QCoreApplication::translate("Wizard", source); }

}  // namespace partivona
