#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include "ui/RecoverProgressDialog.h"

namespace {

// A count of one takes the singular, any other the plural, through the program's English
// translation: the recovery's window once said "0 of 1 files".
TEST(PluralForms, OneAndTwoFilesInTheRecoverysWindow) {
    RecoverProgressDialog dialog;
    RecoverFigures figures;
    figures.filesTotal = 1;
    dialog.Show(figures);
    EXPECT_EQ(dialog.figuresLabel->text().toStdString(), "0 of 1 file, 0 B of 0 B");
    figures.filesTotal = 2;
    dialog.Show(figures);
    EXPECT_EQ(dialog.figuresLabel->text().toStdString(), "0 of 2 files, 0 B of 0 B");
    dialog.Close();
}

// The forms come from the translation, not from a choice in the code: every counted text is
// written once with "(s)", and the translation must be in place for it to read right.
TEST(PluralForms, ComeFromTheProgramsTranslation) {
    struct Case {
        const char* context;
        const char* source;
        int count;
        const char* shown;
    };
    const Case cases[] = {
        {"QObject", "%n deleted file(s)", 1, "1 deleted file"},
        {"QObject", "%n deleted file(s)", 2, "2 deleted files"},
        {"MainWindow", "%n deleted file(s) found", 1, "1 deleted file found"},
        {"SearchOfferBanner", "Only %n deleted file(s) were found.", 1,
         "Only 1 deleted file was found."},
        {"PreviewPane", "A PDF of %n page(s)", 1, "A PDF of one page"},
        {"PreviewPane", "A PDF of %n page(s)", 3, "A PDF of 3 pages: the first is shown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.count).toStdString(),
                  c.shown)
            << c.source << " " << c.count;
}

}  // namespace
