/*
 * Loads the English plural translation from the program's resources and installs it, with the
 * application as the translator's owner.
 */
#include "ui/PluralForms.h"

#include <QCoreApplication>
#include <QTranslator>

bool InstallPluralForms(QCoreApplication& application) {
    auto* forms = new QTranslator(&application);
    if (!forms->load(QStringLiteral(":/i18n/varnel_en.qm"))) {
        delete forms;
        return false;
    }
    return QCoreApplication::installTranslator(forms);
}
