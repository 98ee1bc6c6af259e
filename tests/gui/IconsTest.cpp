// The window's icons: the desktop theme's where it has them, else the program's own SVG
// drawings, which stay sharp at any scale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

#include "FrameFixture.h"
#include "ui/CommandIds.h"
#include "ui/DesktopLook.h"
#include "ui/ImageList.h"
#include "ui/PreviewPane.h"

namespace {

// The icon drawn at 16 by 16 on a screen of scale 2 has the screen's pixels, not an enlarged
// 16-pixel bitmap.
bool SharpAtScaleTwo(const QIcon& icon) {
    const QPixmap drawn = icon.pixmap(QSize(16, 16), 2.0);
    return !drawn.isNull() && drawn.size() == QSize(32, 32) && drawn.devicePixelRatio() == 2.0;
}

// Whether the icon, drawn large, is the same picture as the program's own file of that name.
bool IsOwn(const QIcon& icon, const QString& file) {
    return icon.pixmap(QSize(48, 48), 1.0).toImage() ==
           QIcon(file).pixmap(QSize(48, 48), 1.0).toImage();
}

class Icons : public FrameFixture {
  protected:
    void SetUp() override { QIcon::setThemeName(QStringLiteral("no-such-theme")); }
    void TearDown() override { QIcon::setThemeName(QString()); }
};

TEST_F(Icons, TheImagesOfTheTreeAndTheListAreSharpAtScaleTwo) {
    for (int image = 0; image < IMAGE_COUNT; ++image) {
        if (image == IMAGE_EMPTY) continue;
        EXPECT_TRUE(SharpAtScaleTwo(ImageIcon(image))) << image;
        EXPECT_EQ(ImagePixmap(image).size(), QSize(16, 16)) << image;
    }
    EXPECT_TRUE(SharpAtScaleTwo(ItemIcon(IMAGE_FOLDER, IMAGE_FOLDER_OPEN)));
    EXPECT_EQ(ApplicationIcon().actualSize(QSize(512, 512)), QSize(512, 512));  // scalable
}

// Without a theme that has them, every command that shows an icon shows the program's own.
TEST_F(Icons, WithoutAThemeEveryCommandHasTheProgramsOwnIcon) {
    OpenFrame();
    const std::vector<std::pair<unsigned, const char*>> commands = {
        {ID_FILE_OPEN, "document-open"},      {ID_APP_EXIT, "application-exit"},
        {ID_COMPLETE_SCAN, "system-search"},  {ID_SELECT_ALL, "edit-select-all"},
        {ID_RECOVER_BUTTON, "document-save"}, {ID_RECOVER_ALL, "document-save-all"},
        {ID_HELP_TOPICS, "help-contents"},    {ID_APP_ABOUT, "help-about"},
        {ID_THUMBNAILS, "view-grid"},
    };
    for (const auto& [id, name] : commands) {
        const QIcon icon = frame->Action(id)->icon();
        EXPECT_TRUE(SharpAtScaleTwo(icon)) << name;
        EXPECT_TRUE(IsOwn(icon, QStringLiteral(":/varnel/icons/%1.svg").arg(name))) << name;
    }
    for (const QToolButton* zoom : frame->previewPane->zoomBar->findChildren<QToolButton*>())
        EXPECT_TRUE(SharpAtScaleTwo(zoom->icon())) << zoom->text().toStdString();
}

// A theme that has the icon wins: the window looks like the rest of the desktop.
TEST_F(Icons, TheDesktopThemesIconComesFirst) {
    const QString theme = QString::fromStdString(dir / "icons/test-theme");
    QDir().mkpath(theme + QStringLiteral("/16x16/actions"));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=test-theme\nDirectories=16x16/actions\n\n"
        "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(theme + QStringLiteral("/16x16/actions/document-open.png")));
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({QString::fromStdString(dir / "icons")});
    QIcon::setThemeName(QStringLiteral("test-theme"));
    const QImage drawn = ThemeIcon("document-open").pixmap(QSize(16, 16), 1.0).toImage();
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(Qt::green));
    EXPECT_TRUE(IsOwn(ThemeIcon("help-about"), QStringLiteral(":/varnel/icons/help-about.svg")));
    QIcon::setThemeSearchPaths(paths);
}

// A style that puts its stock icons on dialog buttons, as Qt's own does on a desktop without a
// theme (openbox, say): the green tick and the red cross.
class StockIconsOnButtons : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QIcon OkButtonIcon(QStyle& style) {
    QDialogButtonBox box;
    box.setStyle(&style);
    box.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Ok)->icon();
}

TEST(DesktopLook, DialogButtonsCarryNoStockIcons) {
    StockIconsOnButtons stock;
    ASSERT_FALSE(OkButtonIcon(stock).isNull());  // what the desktop's style alone gives
    DesktopLook look(new StockIconsOnButtons);
    EXPECT_TRUE(OkButtonIcon(look).isNull());
    EXPECT_NE(dynamic_cast<DesktopLook*>(QApplication::style()), nullptr);
}

}  // namespace
