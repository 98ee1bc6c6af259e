/*
 * Joins the document, which scans drives and holds what was found, to the widgets that choose a
 * drive, browse its entries and recover them. Actions are made first and looked up by command id
 * from then on. A scan started here runs inside OnDriveCommand on the window's own thread; the
 * document's refresh callback fills the tree and the list, and title, status bar and search offer
 * are then derived from a report of that scan. commandRunning holds back device changes meanwhile,
 * and a timer checks file contents in small steps afterwards.
 */
#include "ui/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstring>

#include "app/Document.h"
#include "app/ImageMapfile.h"
#include "app/ScanDomain.h"
#include "app/ScanReport.h"
#include "app/SearchEstimate.h"
#include "recover/RecoverSummary.h"
#include "scan/ScanState.h"
#include "seams/MessageTexts.h"
#include "ui/AboutDialog.h"
#include "ui/BrowseSelection.h"
#include "ui/CommandIds.h"
#include "ui/DestinationDialog.h"
#include "ui/DirectoryTree.h"
#include "ui/DriveChooser.h"
#include "ui/DriveNames.h"
#include "ui/FileList.h"
#include "ui/HelpFile.h"
#include "ui/HelpWindow.h"
#include "ui/ImageList.h"
#include "ui/PreviewPane.h"
#include "ui/RecentImages.h"
#include "ui/ScanModeDialog.h"
#include "ui/ScreenStack.h"
#include "ui/SearchOfferBanner.h"
#include "ui/ThumbnailGrid.h"
#include "ui/WindowRecovery.h"
#include "ui/WindowSettings.h"
#include "volume/DeviceFacts.h"
#include "volume/RawDisk.h"
#include "volume/SourceFile.h"
#include "volume/SourceIdentity.h"
#include "volume/SourceProblems.h"

namespace {

constexpr int TREE_WIDTH = 212;

// Puts the letter in place of %1: the pattern "%1: " with the letter E gives "E: ".
QString DriveText(const char* pattern, char letter) {
    return QString::fromLatin1(pattern).arg(QChar::fromLatin1(letter));
}

// Counts the entries of kind KIND_FILE. The loop starts at 1 because entry 0 is the root
// directory, the one that a new scan shows first; a root, one folder and two files give 2.
int DeletedFileCount(const FoundEntryArray& entries) {
    int count = 0;
    for (int i = 1; i < entries.GetSize(); ++i)
        if (entries[i].kind == KIND_FILE) ++count;
    return count;
}

// Fits on the screen it opens on, however small: a window larger than the screen hides its
// own status bar.
QSize DefaultWindowSize() {
    // Takes the smaller of the wanted size and nine tenths of the usable screen, each dimension by
    // itself. A usable area of 1366 by 768 gives 1229 by 691, so the window opens at 1100 by 691.
    const QSize wanted(1100, 720);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return wanted;
    const QSize available = screen->availableGeometry().size() * 9 / 10;
    return wanted.boundedTo(available);
}

constexpr int kDriveChangeMessageMs = 10000;
// A standard scan that finds fewer deleted files than this offers the complete scan at once:
// a formatted card shows nothing to the walk.
constexpr int kFewDeletedFiles = 5;
const char* const kSearchText = "&Search free space for lost folders and files";

// Marks the frame busy for a scope: device changes wait until the command is done.
class BusyScope {
  public:
    explicit BusyScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    // Puts back the earlier value rather than false, so that a scope ending inside another one
    // leaves the flag set for the outer command.
    ~BusyScope() { flag_ = before_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& flag_;
    bool before_;
};

// The image's or device's file name: a drive is never named by its letter alone.
QString SourceFileName(const DriveBinding& binding) {
    return QFileInfo(QString::fromStdString(binding.sourcePath)).fileName();
}

bool AnyVanished(const DriveTable& table) {
    for (const DriveBinding& binding : table.Bound())
        if (binding.vanished) return true;
    return false;
}

// Returns an empty string when the user cancels, which OnOpenDiskImage takes as no choice.
QString ChooseImageFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open disk image"), QString(),
                                        QStringLiteral("Disk images (*.img *.ima *.vfd *.raw "
                                                       "*.dd *.bin);;All files (*)"));
}

}  // namespace

// The file pickers and the URL opener are function members that hold the real dialogs by default,
// and commands call the members rather than Qt. scanDialogs reads modalRunner when a dialog is
// run. The document must outlive the window, because the destructor still clears its callbacks.
MainWindow::MainWindow(Document& document, ModalRunner runModal, QWidget* parent)
    : QMainWindow(parent),
      doc(document),
      modalRunner(std::move(runModal)),
      chooseImage([this] { return ChooseImageFile(this); }),
      urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      askSavePath([this](const std::string& suggested) { return AskReportPath(this, suggested); }),
      askDomainMapPath([this](const std::string& suggested) {
          return QFileDialog::getSaveFileName(
                     this, QStringLiteral("Save the map of what recovery needs"),
                     QString::fromStdString(suggested), QStringLiteral("ddrescue mapfiles (*.map)"))
              .toStdString();
      }),
      helpFile(HelpFilePath()),
      scanDialogs(this, [this](QDialog& dialog) { return modalRunner(dialog); }) {
    setWindowIcon(ApplicationIcon());
    driveGroup = new QActionGroup(this);
    // The order matters. Menus and toolbar look up the actions made here; AddDriveCommands then
    // needs driveMenu and driveSeparator from CreateMenus, driveButtonMenu from CreateToolBar and
    // the letters that BuildDriveList collected.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    BuildDriveList();
    AddDriveCommands();
    CreateStatusBar();
    CreateClient();
    ConnectDocument();
    // Possible only after CreateClient, as it updates the recover actions, which depend on
    // screens, splitter and listView.
    SetActiveView(listView);
    listView->setFocus();  // the list is the active view when the window first shows
    resize(DefaultWindowSize());
    // The panes get the window's width now, while the chooser is not in front yet: their
    // splitter takes its sizes, and the remembered ones, from the width it has.
    layout()->activate();
    screens->layout()->activate();
    // Default sizes first: a splitter 1100 wide gives the tree 212 and asks for 888 for the list's
    // pane.
    splitter->setSizes({TREE_WIDTH, splitter->width() - TREE_WIDTH});
    RestoreWindowSettings(*this);
    FillDriveChooser();
    screens->setCurrentWidget(driveChooser);
    deviceWatch = new DeviceWatch([this] { return ApplyDeviceChanges(); }, this);
    treeView->OnInitialUpdate();
}

MainWindow::~MainWindow() {
    // Settings are saved while the child widgets still exist; QObject deletes them after this body
    // has run. The document's callbacks below capture this window and are cleared so that the
    // document cannot call into it once it is gone.
    if (saveSettings) SaveWindowSettings(*this);
    doc.onDriveCommandStart = nullptr;
    doc.onRefreshViews = nullptr;
    doc.closeMainWindow = nullptr;
    doc.onLongNamesChanged = nullptr;
}

// Registers the action under its command id, both in its data and in commandActions. A second
// action with the same id takes over the map entry without deleting the first, so AddDriveCommands
// removes the old drive actions before it adds new ones.
QAction* MainWindow::AddAction(unsigned commandId, const QString& text, const QString& statusTip) {
    auto* action = new QAction(text, this);
    action->setData(commandId);
    if (!statusTip.isEmpty()) action->setStatusTip(statusTip);
    commandActions[commandId] = action;
    return action;
}

// Gives null for an id without an action. The drive commands come and go with the drives, so code
// that looks one up tests the result; the fixed commands exist from CreateActions on and are used
// without a test.
QAction* MainWindow::Action(unsigned commandId) const {
    auto it = commandActions.find(commandId);
    return it != commandActions.end() ? it->second : nullptr;
}

void MainWindow::CreateActions() {
    const QString undelete = QStringLiteral("Undelete selected items");
    QAction* open = AddAction(ID_FILE_OPEN, QStringLiteral("&Open disk image..."),
                              QStringLiteral("Open a disk image file and scan it"));
    open->setShortcut(QKeySequence::Open);
    open->setIcon(ThemeIcon("document-open"));
    connect(open, &QAction::triggered, this, &MainWindow::OnOpenDiskImage);
    QAction* choose = AddAction(ID_CHOOSE_DRIVE, tr("&Choose a drive..."),
                                tr("List the cards, disks and images to choose one to scan"));
    choose->setIconText(tr("Drives"));
    choose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    choose->setIcon(ThemeIcon("drive-removable-media", IMAGE_DRIVE));
    connect(choose, &QAction::triggered, this, &MainWindow::ShowDriveChooser);
    QAction* domainMap = AddAction(
        ID_SAVE_DOMAIN_MAP, QStringLiteral("Save the &map of what recovery needs..."),
        QStringLiteral("Write a GNU ddrescue domain mapfile of what the scan read and what the "
                       "found files occupy, to rescue those first from a failing card"));
    connect(domainMap, &QAction::triggered, this, &MainWindow::OnSaveDomainMap);
    QAction* exit =
        AddAction(ID_APP_EXIT, QStringLiteral("E&xit"), QStringLiteral("Quit the application"));
    exit->setToolTip(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    exit->setIcon(ThemeIcon("application-exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QAction* longNames = AddAction(ID_LONG_NAMES, QStringLiteral("Find &long filenames"), {});
    longNames->setCheckable(true);
    longNames->setChecked(doc.scanRequest.longNames);
    // triggered comes from the user choosing the entry and not from setChecked. The places that
    // copy the document's state into the check mark therefore do not call OnLongNames again.
    connect(longNames, &QAction::triggered, this, &MainWindow::OnLongNames);
    QAction* scanMode = AddAction(ID_SCAN_MODE, QStringLiteral("&Scan mode..."), {});
    connect(scanMode, &QAction::triggered, this, &MainWindow::OnScanMode);
    QAction* search =
        AddAction(ID_COMPLETE_SCAN, tr(kSearchText),
                  tr("Scan the drive again and read its free space for the folders and files "
                     "that a format or a deletion left there"));
    // Set explicitly, because an action's icon text otherwise follows its text, and
    // UpdateSearchOffer appends a duration to that. The toolbar button keeps its short label this
    // way.
    search->setIconText(tr("Search completely"));
    search->setIcon(ThemeIcon("system-search"));
    search->setEnabled(false);
    connect(search, &QAction::triggered, this, &MainWindow::OnCompleteScan);

    QAction* selectAll = AddAction(ID_SELECT_ALL, QStringLiteral("Select &all"), {});
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setIcon(ThemeIcon("edit-select-all"));
    connect(selectAll, &QAction::triggered, this, [this] {
        // With the thumbnails on, the grid selects its pictures and its selection signal passes
        // them to the list. Listed files that have no thumbnail are therefore not part of the
        // selection.
        if (Action(ID_THUMBNAILS)->isChecked()) {
            thumbnailGrid->selectAll();
        } else {
            listView->OnSelectAll();
        }
    });
    QAction* recover =
        AddAction(ID_RECOVER_SELECTED, QStringLiteral("&Recover selected items"), undelete);
    connect(recover, &QAction::triggered, this, [this] { OnRecover(false); });
    // A second action for the same call, so that the toolbar button has its own shorter label and
    // tooltip while the menu keeps the longer text.
    QAction* button = AddAction(ID_RECOVER_BUTTON, QStringLiteral("Recover"), undelete);
    button->setToolTip(QStringLiteral("Undelete"));
    button->setIcon(ThemeIcon("document-save", IMAGE_DOCUMENT));
    connect(button, &QAction::triggered, this, [this] { OnRecover(false); });
    QAction* all = AddAction(ID_RECOVER_ALL, QStringLiteral("Recover a&ll files of the drive..."),
                             QStringLiteral("Recover every deleted file of the drive with its "
                                            "directories"));
    all->setIconText(QStringLiteral("Recover all"));
    all->setToolTip(QStringLiteral("Recover every deleted file of the drive with its tree"));
    all->setIcon(ThemeIcon("document-save-all", IMAGE_DOCUMENT));
    connect(all, &QAction::triggered, this, [this] { OnRecover(true); });

    QAction* flat = AddAction(ID_FLAT_VIEW, QStringLiteral("&All deleted files"),
                              QStringLiteral("List every deleted file of the drive with its path"));
    flat->setCheckable(true);
    flat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // toggled, unlike the long filenames entry, so that setChecked from code also switches the
    // view; listView's onShowAll relies on it. Code that only mirrors the state into the check
    // mark has to block the signal.
    connect(flat, &QAction::toggled, this, &MainWindow::OnFlatView);
    QAction* find = AddAction(ID_FIND, tr("&Find by name"),
                              tr("Search the whole drive for a name or a pattern such as *.jpg"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        filterEdit->setFocus(Qt::ShortcutFocusReason);
        filterEdit->selectAll();
    });
    QAction* preview = AddAction(ID_PREVIEW, QStringLiteral("&Preview pane"),
                                 QStringLiteral("Show what recovering the current file would "
                                                "write"));
    preview->setCheckable(true);
    preview->setShortcut(QKeySequence(Qt::Key_F3));
    connect(preview, &QAction::toggled, this, &MainWindow::OnPreviewPane);

    QAction* thumbnails = AddAction(ID_THUMBNAILS, tr("&Thumbnails"),
                                    tr("Show the pictures among the files as thumbnails"));
    thumbnails->setCheckable(true);
    thumbnails->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    thumbnails->setIcon(ThemeIcon("view-grid"));
    connect(thumbnails, &QAction::toggled, this, &MainWindow::OnThumbnails);

    QAction* help = AddAction(ID_HELP_TOPICS, QStringLiteral("&Help Topics"),
                              QStringLiteral("View help index"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setIcon(ThemeIcon("help-contents"));
    connect(help, &QAction::triggered, this, &MainWindow::OnHelpTopics);
    QAction* about = AddAction(ID_APP_ABOUT, QStringLiteral("&About the program..."), {});
    about->setIcon(ThemeIcon("help-about"));
    connect(about, &QAction::triggered, this, &MainWindow::OnAbout);

    QAction* nextPane = AddAction(ID_NEXT_PANE, QStringLiteral("Next pane"), {});
    nextPane->setShortcut(QKeySequence(Qt::Key_F6));
    QAction* previousPane = AddAction(ID_PREV_PANE, QStringLiteral("Previous pane"), {});
    previousPane->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    // There are two panes, so forward and back are the same move and both keys call SwitchPane.
    for (QAction* pane : {nextPane, previousPane}) {
        addAction(pane);  // reachable by its key only
        connect(pane, &QAction::triggered, this, &MainWindow::SwitchPane);
    }
}

void MainWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(Action(ID_FILE_OPEN));
    file->addAction(Action(ID_SAVE_DOMAIN_MAP));
    file->addSeparator();
    file->addAction(Action(ID_APP_EXIT));

    recoverMenu = menuBar()->addMenu(QStringLiteral("&Recover"));
    recoverMenu->addAction(Action(ID_SELECT_ALL));
    recoverMenu->addAction(Action(ID_RECOVER_SELECTED));
    recoverMenu->addAction(Action(ID_RECOVER_ALL));
    recoverMenu->addSeparator();
    recoverMenu->addAction(Action(ID_COMPLETE_SCAN));

    // Before Recover, as a drive is chosen before anything is recovered from it.
    driveMenu = new QMenu(tr("&Drive"), this);
    // recoverMenu has to exist by now, as its action marks the place to insert before.
    menuBar()->insertMenu(recoverMenu->menuAction(), driveMenu);
    driveMenu->addAction(Action(ID_CHOOSE_DRIVE));
    driveMenu->addAction(Action(ID_FILE_OPEN));
    recentMenu = driveMenu->addMenu(tr("&Recent disk images"));
    connect(recentMenu, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
    FillRecentMenu();
    driveSeparator = driveMenu->addSeparator();

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(Action(ID_FLAT_VIEW));
    view->addAction(Action(ID_THUMBNAILS));
    view->addAction(Action(ID_PREVIEW));
    view->addSeparator();
    view->addAction(Action(ID_FIND));

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->addAction(Action(ID_LONG_NAMES));
    settings->addAction(Action(ID_SCAN_MODE));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(Action(ID_HELP_TOPICS));
    help->addAction(Action(ID_APP_ABOUT));
}

void MainWindow::CreateToolBar() {
    toolBar = addToolBar(QStringLiteral("Toolbar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    // Greys out the entry in the window's context menu that would hide the toolbar.
    toolBar->toggleViewAction()->setEnabled(false);
    // Added before the lookup below, which finds no button until the action is in the toolbar.
    toolBar->addAction(Action(ID_CHOOSE_DRIVE));
    // One button for every drive, its arrow a menu of them: a button per drive ran past the
    // toolbar's end with a few cards, disks and images, the last ones hidden behind its "»".
    auto* drives = qobject_cast<QToolButton*>(toolBar->widgetForAction(Action(ID_CHOOSE_DRIVE)));
    driveButtonMenu = new QMenu(drives);
    drives->setMenu(driveButtonMenu);
    drives->setPopupMode(QToolButton::MenuButtonPopup);
    drives->setFocusPolicy(Qt::TabFocus);  // reached by Tab like every other control
    toolBar->addAction(Action(ID_RECOVER_BUTTON));
    toolBar->addAction(Action(ID_RECOVER_ALL));
    toolBar->addAction(Action(ID_COMPLETE_SCAN));
}

// Collects the letters of fixed and removable drives from A to Z, so driveLetters is always in
// letter order. Other drive types get no drive command. The menus do not change until
// AddDriveCommands runs on the result.
int MainWindow::BuildDriveList() {
    driveLetters.clear();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const int type = doc.driveTable.GetDriveType(letter);
        if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE) driveLetters += letter;
    }
    return static_cast<int>(driveLetters.size());
}

// (Re)builds one "Scan" entry per listed drive, in letter order, in the Drive menu and in the
// menu of the toolbar's Drives button, where opening an image follows them. Each names what
// the drive is.
void MainWindow::AddDriveCommands() {
    // clear() deletes the separator, which this menu owns. The drive actions belong to the window
    // and survive it; the loop below deals with them.
    driveButtonMenu->clear();
    // Goes through the whole range of drive ids, since driveLetters already holds the new set and
    // no longer tells which letters had an action before.
    for (unsigned id = ID_DRIVE_A; id <= ID_DRIVE_Z; ++id) {
        if (QAction* old = Action(id)) {
            driveMenu->removeAction(old);
            commandActions.erase(id);
            // Deleted later and not at once: OnDriveCommand can run inside the triggered signal of
            // such an action and reach this line through RefreshDrives. A plain delete would
            // destroy the sender in the middle of its own signal.
            old->deleteLater();
        }
    }
    driveSeparator->setVisible(!driveLetters.empty());
    for (const char letter : driveLetters) {
        const unsigned id = DriveCommandId(letter);
        QAction* drive = AddAction(id, {}, {});
        drive->setIcon(ThemeIcon(doc.driveTable.GetDriveType(letter) == DRIVE_REMOVABLE
                                     ? "drive-removable-media"
                                     : "drive-harddisk",
                                 IMAGE_DRIVE));
        drive->setIconVisibleInMenu(false);
        drive->setCheckable(true);
        drive->setActionGroup(driveGroup);
        NameDriveAction(letter);
        connect(drive, &QAction::triggered, this, [this, id] { OnDriveCommand(id); });
        driveMenu->addAction(drive);
        driveButtonMenu->addAction(drive);
    }
    if (!driveLetters.empty()) driveButtonMenu->addSeparator();
    driveButtonMenu->addAction(Action(ID_FILE_OPEN));
}

// Writes the drive's name into its existing action and does nothing when the letter has no action
// or no binding. AddDriveCommands therefore registers the action before it calls this.
void MainWindow::NameDriveAction(char letter) {
    QAction* drive = Action(DriveCommandId(letter));
    const DriveBinding* binding = doc.driveTable.Find(letter);
    if (drive == nullptr || binding == nullptr) return;
    const DriveName name = NameDrive(*binding, IdentifyDrive(*binding),
                                     DeviceFactsOf(binding->sourcePath), AccessNote(*binding));
    drive->setText(name.menuText);
    drive->setIconText(name.shortText);
    drive->setToolTip(name.toolTip);
    // The short text doubles each '&' so that a button shows it; the status bar shows plain text,
    // so "a&&b.img" is turned back into "a&b.img".
    drive->setStatusTip(
        tr("Explore the deleted files of %1")
            .arg(QString(name.shortText).replace(QStringLiteral("&&"), QStringLiteral("&"))));
}

// What stands between the user and a device they may not open, and how it can be read.
QString MainWindow::AccessNote(const DriveBinding& binding) const {
    // Tested first, so a device that is gone is described as removed whatever its open error was.
    // After that, no error or an earlier grant gives an empty note, and the rest depends on
    // whether the disk service is there to ask.
    if (binding.vanished)
        return QStringLiteral("removed: what was found on it stays until another drive is scanned");
    if (binding.openError == 0 || binding.granted) return {};
    if (diskService.Available())
        return QStringLiteral("opens through udisks2 once you give your authorisation");
    return QString::fromStdString(OpenNeedsText(binding.sourcePath, binding.openError));
}

// A device the user may not open is opened read-only by the desktop's disk service, which
// asks the user first; the drive is then bound to what the service opened. When it refuses,
// the drive command reports the missing rights with the service's reason.
void MainWindow::OpenThroughDiskService(char letter) {
    DriveTable& table = doc.driveTable;
    const DriveBinding* binding = table.Find(letter);
    // Returns at once for a drive that opens by itself or was already granted. OnDriveCommand can
    // thus call this before each scan without asking the user a second time.
    if (binding == nullptr || binding->openError == 0 || binding->granted ||
        !diskService.Available()) {
        return;
    }
    QString refusal;
    const int fd = diskService.OpenReadOnly(QString::fromStdString(binding->sourcePath), refusal);
    std::string error = refusal.toStdString();
    if (fd >= 0) {
        SourceFile file;
        const int adoptError = file.Adopt(fd);
        // Success takes two steps: the descriptor is adopted, and the drive is bound to it under
        // at least one letter. A failed Adopt returns an error number that is turned into text
        // below; for a failed BindGranted, error is the string it was handed to fill.
        if (adoptError == 0 && !table.BindGranted(letter, std::move(file), error).empty()) {
            RefreshDrives();
            return;
        }
        if (adoptError != 0) error = std::strerror(adoptError);
    }
    // Reached on a refusal as well as on a failed adoption or binding. The reason is kept with the
    // drive instead of being shown here, since the drive command that follows reports it.
    table.drives[DriveIndexOf(letter)].grantRefusal = "udisks2 did not open it: " + error;
}

// Call this after the drive table has changed. The letters are collected before the actions are
// built from them, and ShowCurrentDrive comes last because the rebuilt actions start unchecked and
// the current drive needs its mark again.
void MainWindow::RefreshDrives() {
    BuildDriveList();
    AddDriveCommands();
    FillDriveChooser();
    if (!doc.noVolume) ShowCurrentDrive();
}

// Builds the rows anew from the table's bindings, with identity, facts and mounts looked up on
// each call. It is therefore run when the chooser comes to the front, after a refresh of the
// drives and after an unmount.
void MainWindow::FillDriveChooser() {
    std::vector<DriveRow> rows;
    const bool service = diskService.Available();
    for (const DriveBinding& binding : doc.driveTable.Bound()) {
        rows.push_back(DescribeDriveRow(binding, IdentifyDrive(binding),
                                        DeviceFactsOf(binding.sourcePath),
                                        ReadWriteMountOf(binding), service));
    }
    driveChooser->Fill(rows, RecentImages());
}

void MainWindow::ShowDriveChooser() {
    FillDriveChooser();
    screens->setCurrentWidget(driveChooser);
    driveChooser->driveRows->setFocus(Qt::OtherFocusReason);
}

void MainWindow::FillRecentMenu() {
    recentMenu->clear();
    const QStringList images = RecentImages();
    for (const QString& path : images) {
        // Doubles each '&', which a menu would otherwise take for a shortcut mark: "a&b.img"
        // becomes "a&&b.img" and is shown as "a&b.img".
        QAction* item = recentMenu->addAction(QFileInfo(path).fileName().replace('&', "&&"));
        item->setToolTip(path);
        item->setStatusTip(path);
        connect(item, &QAction::triggered, this, [this, path] { OpenImage(path); });
    }
    recentMenu->setEnabled(!images.isEmpty());
}

// Carries out the remedy offered beside a drive in the chooser. Opening as administrator goes
// through the normal drive command, so it ends with a scan and the results in front; unmounting
// stays in the chooser.
void MainWindow::FixDrive(char letter, DriveFix fix) {
    switch (fix) {
        case DriveFix::OpenAsAdministrator:
            OnDriveCommand(DriveCommandId(letter));  // opens through the disk service first
            break;
        case DriveFix::Unmount:
            UnmountDrive(letter);
            break;
        case DriveFix::OpenImageInstead:
            OnOpenDiskImage();
            break;
        case DriveFix::None:
            break;
    }
}

void MainWindow::UnmountDrive(char letter) {
    const DriveBinding* binding = doc.driveTable.Find(letter);
    const std::optional<MountEntry> mount =
        binding != nullptr ? ReadWriteMountOf(*binding) : std::nullopt;
    // The mount is looked up at the moment of the click. If there is none by now, refilling the
    // chooser brings the row up to date and nothing needs to be unmounted.
    if (!mount) return FillDriveChooser();
    QString error;
    if (!diskService.Unmount(QString::fromStdString(mount->source), error)) {
        doc.seams.messages->Show(tr("%1 is still mounted on %2: the system did not unmount it "
                                    "(%3). Close the files open on it and try again.")
                                     .arg(QString::fromStdString(mount->source),
                                          QString::fromStdString(mount->mountPoint), error)
                                     .toStdString(),
                                 MB_ICONEXCLAMATION);
    }
    // Runs after a failure too, so the row shows the mount as it is now.
    FillDriveChooser();
}

// The constructor gives the watch its callback but leaves the start to this call, which therefore
// needs a fully built window.
void MainWindow::WatchBlockDevices() {
    deviceWatch->Start();
}

// Gives 0, which is no drive letter, before anything was scanned. Otherwise it names the drive
// whose results are on screen, so that the sync can keep those results when the device itself
// disappears.
char MainWindow::DriveInUse() const {
    return doc.noVolume ? 0 : doc.driveLetter;
}

// Returns false when the change has to wait, because a command runs or a modal dialog is open;
// rebuilding would replace drive actions and bindings under them. True means the sync was done,
// even if it changed nothing.
bool MainWindow::ApplyDeviceChanges() {
    if (commandRunning || QApplication::activeModalWidget() != nullptr) return false;
    // Taken before the sync, as ShowDriveChanges finds the differences by comparing this list with
    // the table afterwards.
    const std::vector<DriveBinding> before = doc.driveTable.Bound();
    if (doc.driveTable.SyncBlockDevices(DriveInUse())) {
        RefreshDrives();
        ShowDriveChanges(before);
    }
    return true;
}

// Says in the status bar which drives came and went; a letter that went and was taken by
// another device at once counts as both.
void MainWindow::ShowDriveChanges(const std::vector<DriveBinding>& before) {
    const std::vector<DriveBinding> after = doc.driveTable.Bound();
    // Two bindings count as the same drive when letter, path, stamp and offset agree. If a new
    // device takes E under the old path but with another deviceStamp, E is reported both as
    // removed and as new.
    const auto same = [](const DriveBinding& a, const DriveBinding& b) {
        return a.letter == b.letter && a.sourcePath == b.sourcePath &&
               a.deviceStamp == b.deviceStamp && a.offset == b.offset;
    };
    const auto among = [&same](const DriveBinding& binding, const std::vector<DriveBinding>& all) {
        return std::any_of(all.begin(), all.end(),
                           [&](const DriveBinding& other) { return same(binding, other); });
    };
    QStringList found;
    QStringList removed;
    for (const DriveBinding& binding : after)
        if (!among(binding, before)) found << DriveLabel(binding.letter);
    // A removed drive is named from its old binding: by now its letter may have no command any
    // more, or belong to another device.
    for (const DriveBinding& binding : before)
        if (!among(binding, after))
            removed << DriveText("%1: ", binding.letter) + SourceFileName(binding);
    QStringList changes;
    if (!found.isEmpty())
        changes << QStringLiteral("New drive: ") + found.join(QStringLiteral(", "));
    if (!removed.isEmpty())
        changes << QStringLiteral("Removed: ") + removed.join(QStringLiteral(", "));
    if (!changes.isEmpty())
        statusBar()->showMessage(changes.join(QStringLiteral("; ")), kDriveChangeMessageMs);
}

// The toolbar's name of a drive as plain text.
QString MainWindow::DriveLabel(char letter) const {
    const QAction* drive = Action(DriveCommandId(letter));
    // Without a command the name is built here: letter E bound to a path ending in "card.img"
    // gives "E: card.img", and a letter bound to nothing gives "E: (no drive)".
    if (drive == nullptr) {
        const DriveBinding* binding = doc.driveTable.Find(letter);
        return binding != nullptr ? DriveText("%1: ", letter) + SourceFileName(*binding)
                                  : DriveText("%1: (no drive)", letter);
    }
    return drive->iconText().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void MainWindow::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    const QString ready = QStringLiteral("Ready");
    // Brings "Ready" back whenever a message is cleared or times out, so clearMessage() elsewhere
    // is enough. Showing it emits messageChanged again, but with text this time, so the handler
    // does not repeat itself.
    connect(bar, &QStatusBar::messageChanged, bar, [bar, ready](const QString& message) {
        if (message.isEmpty()) bar->showMessage(ready);
    });
    bar->showMessage(ready);
    driveStatus = new QLabel(bar);
    bar->addPermanentWidget(driveStatus);
    contentChecks = new QTimer(this);
    contentChecks->setSingleShot(true);
    contentChecks->setInterval(0);  // as soon as the window has nothing else to do
    connect(contentChecks, &QTimer::timeout, this, &MainWindow::StepContentChecks);
}

namespace {

// Requests to the disk per step of the content checks: on a slow card some tens of
// milliseconds, so the window answers the user between steps.
constexpr int kContentCheckRequestsPerStep = 16;

}  // namespace

// Does one step of the checks and arms the single-shot timer again, so the event loop runs between
// two steps. It returns without effect when there is no scan or nothing is pending, which lets
// OnDriveCommand call it after any scan.
void MainWindow::StepContentChecks() {
    ScanState* scan = doc.Scanned();
    PendingContentChecks* checks = scan != nullptr ? scan->pendingContentChecks.get() : nullptr;
    if (checks == nullptr) return;
    const bool more = checks->Step(kContentCheckRequestsPerStep);
    // The ratings are taken from the checks before the reset below, which destroys the object that
    // holds them. This also covers the last step, whose ratings would otherwise be lost.
    listView->UpdateRatings(checks->TakeRated());
    if (!more) {
        scan->pendingContentChecks.reset();
        statusBar()->clearMessage();
        return;
    }
    statusBar()->showMessage(
        QStringLiteral("checking contents: %1 of %2")
            .arg(QString::fromStdString(GroupedNumber(static_cast<uint64_t>(checks->Checked()))),
                 QString::fromStdString(GroupedNumber(static_cast<uint64_t>(checks->Total())))));
    contentChecks->start();
}

// Ends the checks in one go and blocks the window until they are done. OnRecover calls it first,
// so recovery starts with the ratings complete and no timer step can run while one of its dialogs
// is open.
void MainWindow::FinishContentChecks() {
    ScanState* scan = doc.Scanned();
    if (scan == nullptr || scan->pendingContentChecks == nullptr) return;
    contentChecks->stop();
    // The largest possible budget lets this one call do the remaining requests.
    scan->pendingContentChecks->Step(INT_MAX);
    StepContentChecks();  // shows the last ratings and ends the checks
}

void MainWindow::CreateClient() {
    screens = new ScreenStack(this);
    driveChooser = new DriveChooser(screens);
    driveChooser->onScan = [this](char letter) { OnDriveCommand(DriveCommandId(letter)); };
    driveChooser->onFix = [this](char letter, DriveFix fix) { FixDrive(letter, fix); };
    driveChooser->onOpenImage = [this] { OnOpenDiskImage(); };
    driveChooser->onOpenRecent = [this](const QString& path) { OpenImage(path); };
    screens->addWidget(driveChooser);
    splitter = new QSplitter(Qt::Horizontal, screens);
    screens->addWidget(splitter);
    // A stacked widget announces its current page as soon as the first page is added. Connecting
    // only now, with splitter set, keeps UpdateRecoverActions from comparing that page with a
    // pointer that has no value yet.
    connect(screens, &QStackedWidget::currentChanged, this, &MainWindow::UpdateRecoverActions);
    // The tree and the list get the same selection object, through which the directory chosen in
    // one reaches the other. It has to exist before both.
    selection = new BrowseSelection(this);
    treeView = new DirectoryTree(doc, *selection, splitter);
    auto* listPane = new QWidget(splitter);
    listView = new FileList(doc, *selection, listPane);
    splitter->addWidget(treeView);
    splitter->addWidget(listPane);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);  // the style's spacing between banner, bar, list
    searchOffer = new SearchOfferBanner(listPane);
    connect(searchOffer, &SearchOfferBanner::searchRequested, this, &MainWindow::OnCompleteScan);
    listLayout->addWidget(searchOffer);
    listLayout->addLayout(CreateFilterBar(listPane));
    listSplitter = new QSplitter(Qt::Vertical, listPane);
    resultsStack = new QStackedWidget(listSplitter);
    thumbnailGrid = new ThumbnailGrid(doc, resultsStack);
    resultsStack->addWidget(listView);
    resultsStack->addWidget(thumbnailGrid);
    previewPane = new PreviewPane(doc, listSplitter);
    listSplitter->addWidget(resultsStack);
    listSplitter->addWidget(previewPane);
    listSplitter->setChildrenCollapsible(false);
    listSplitter->setStretchFactor(0, 3);
    listSplitter->setStretchFactor(1, 2);
    previewPane->hide();
    listLayout->addWidget(listSplitter, 1);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    treeView->onActivated = [this] { SetActiveView(treeView); };
    listView->onActivated = [this] { SetActiveView(listView); };
    treeView->onTitleChanged = [this] { UpdateTitle(); };
    treeView->driveName = [this](char letter) { return DriveLabel(letter); };
    listView->onRecover = [this] { OnRecover(false); };
    // Goes through the check mark, so the menu entry and the view change together: toggled calls
    // OnFlatView.
    listView->onShowAll = [this] { Action(ID_FLAT_VIEW)->setChecked(true); };
    listView->onPreview = [this](int index) {
        // Checking the action shows the pane through OnPreviewPane, which puts the current entry
        // in it. The requested entry therefore has to follow and not come first.
        Action(ID_PREVIEW)->setChecked(true);
        previewPane->ShowEntry(index);
    };
    connect(listView, &QTreeWidget::currentItemChanged, this, [this] {
        // A hidden pane is not told of changes; OnPreviewPane gives it the current entry when it
        // is shown.
        if (previewPane->isVisible()) previewPane->ShowEntry(listView->CurrentEntry());
    });
    // Choosing a directory in the tree leaves the flat view. The check mark follows the tree's
    // choice and not every request: a new scan asks for the root before the flat view again.
    connect(treeView, &QTreeWidget::currentItemChanged, this, [this] {
        // Without the block, setChecked would emit toggled and call SetFlat from inside the tree's
        // own change.
        const QSignalBlocker quiet(Action(ID_FLAT_VIEW));
        Action(ID_FLAT_VIEW)->setChecked(selection->Flat());
    });
    ConnectThumbnails();
    screens->setCurrentWidget(splitter);
    setCentralWidget(screens);
}

// The thumbnails show the list's pictures, whatever filters the list, and choose its rows.
void MainWindow::ConnectThumbnails() {
    // The grid follows the list only while it is on. When it is switched on later, OnThumbnails
    // fills it with the rows listed at that moment.
    connect(listView, &FileList::rowsChanged, this, [this] {
        if (Action(ID_THUMBNAILS)->isChecked())
            thumbnailGrid->ShowEntries(listView->ListedEntries());
    });
    // The grid's selection is copied to the list, so OnRecover and the domain map read their files
    // from the list in either view.
    connect(thumbnailGrid, &QListWidget::itemSelectionChanged, this,
            [this] { listView->SelectEntries(thumbnailGrid->SelectedEntries()); });
    connect(thumbnailGrid, &QListWidget::currentItemChanged, this, [this] {
        if (previewPane->isVisible()) previewPane->ShowEntry(thumbnailGrid->CurrentEntry());
    });
    // Takes the function as it is now, so CreateClient has to set the list's onPreview before it
    // calls ConnectThumbnails.
    thumbnailGrid->onPreview = listView->onPreview;
    // The grid reports the list as the active view, because UpdateRecoverActions enables the
    // selection commands by comparing activeView with listView.
    thumbnailGrid->onActivated = [this] { SetActiveView(listView); };
    connect(thumbnailSlider, &QSlider::valueChanged, thumbnailGrid,
            &ThumbnailGrid::SetThumbnailSize);
}

void MainWindow::ConnectDocument() {
    doc.onDriveCommandStart = [this] { selection->ForgetShownDirectory(); };
    // Run by the document when the views have to show new entries. Grid and list drop what they
    // hold of the old scan before the root is chosen and the tree filled. The flat view is applied
    // after that, since choosing the root comes with a directory view.
    doc.onRefreshViews = [this] {
        thumbnailGrid->ForgetScan();
        listView->ClearList();
        selection->ShowDirectory(0);
        treeView->FillTree();
        FitTreePane();
        if (Action(ID_FLAT_VIEW)->isChecked()) selection->SetFlat(true);
        previewPane->Clear();
    };
    doc.closeMainWindow = [this] { CloseMainWindow(); };
    doc.onLongNamesChanged = [this](bool on) { Action(ID_LONG_NAMES)->setChecked(on); };
    doc.SetScanDialogs(&scanDialogs);
}

// The tree pane grows to show its drive line whole, up to a third of the window: that line
// says what the scan found, or why it found nothing, and cut short it says neither.
void MainWindow::FitTreePane() {
    // Example with panes of 212 and 888, 1100 in total: a line that needs 500 is held to a third,
    // 366, and leaves 734 for the list. A line that needs 150 changes nothing, as the pane only
    // grows here.
    QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2 || treeView->topLevelItemCount() == 0) return;
    const int total = sizes[0] + sizes[1];
    const int width = std::min(treeView->WholeWidth(), total / 3);
    if (width <= sizes[0]) return;
    splitter->setSizes({width, total - width});
}

// Records which pane the recover commands act on and does not move the keyboard focus. The views
// call it when they are activated; SwitchPane and the constructor set the focus themselves.
void MainWindow::SetActiveView(QWidget* view) {
    activeView = view;
    UpdateRecoverActions();
}

// Recovering asks for what the results show: with the drive chooser in front there is nothing
// to pick, and Recover all or the complete scan would reach for a drive the user is not
// looking at.
void MainWindow::UpdateRecoverActions() {
    const bool results = screens->currentWidget() == splitter;
    // These commands work on the list's selected rows, so the list must be the active pane too.
    // Recover all and the search concern the whole drive and do not depend on the pane.
    for (unsigned id : {ID_SELECT_ALL, ID_RECOVER_SELECTED, ID_RECOVER_BUTTON})
        Action(id)->setEnabled(results && activeView == listView);
    Action(ID_RECOVER_ALL)->setEnabled(results);
    // The offer is kept in a member, so the command gets its state back when the results return to
    // the front without another scan.
    Action(ID_COMPLETE_SCAN)->setEnabled(results && searchOffered);
}

void MainWindow::SwitchPane() {
    QWidget* next =
        activeView == listView ? static_cast<QWidget*>(treeView) : static_cast<QWidget*>(listView);
    // Set while next is still the list itself. The grid may take its place below, and activeView
    // must stay equal to listView for the selection commands to be enabled.
    SetActiveView(next);
    // The list's pane shows the thumbnails in its place while they are on.
    if (next == listView) next = resultsStack->currentWidget();
    next->setFocus(Qt::ShortcutFocusReason);
}

// The drive on screen by its name; before any, what to do.
void MainWindow::UpdateTitle() {
    const QString subject =
        doc.noVolume ? QString::fromStdString(doc.titleText) : DriveLabel(doc.driveLetter);
    setWindowTitle(subject + QStringLiteral(" - ") + QString::fromLatin1(APP_TITLE));
}

void MainWindow::CloseMainWindow() {
    // Queued, so the window closes once control is back in the event loop and not in the middle of
    // the document's call.
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

void MainWindow::OnDriveCommand(unsigned commandId) {
    {
        // Keeps ApplyDeviceChanges from changing the table while a dialog of the disk service or
        // of the scan lets events through. The scope ends before the views are brought up to date.
        const BusyScope busy(commandRunning);
        // Has to come before the scan, which then finds the drive bound to what the service
        // opened. It may also rebuild the drive's action, so the label for the message is read
        // afterwards.
        OpenThroughDiskService(LetterOfDriveCommand(commandId));
        // The scan holds the thread: the message shows at once and stays until it ends.
        statusBar()->showMessage(
            QStringLiteral("Scanning %1...").arg(DriveLabel(LetterOfDriveCommand(commandId))));
        statusBar()->repaint();
        doc.OnDrive(commandId);
        statusBar()->clearMessage();
    }
    // Done whatever the outcome: the tree's drive line and the status bar also say why a scan
    // found nothing.
    screens->setCurrentWidget(splitter);
    // A device that went while its scan was on screen goes now that another scan replaced it.
    if (AnyVanished(doc.driveTable) && doc.driveTable.SyncBlockDevices(DriveInUse())) {
        RefreshDrives();
    }
    UpdateTitle();
    ShowCurrentDrive();
    UpdateSearchOffer();
    // The timer may still be armed for the scan that was just replaced. It is stopped, and the
    // direct step starts the checks of the new scan, which arm the timer again if more remains.
    contentChecks->stop();
    StepContentChecks();
}

void MainWindow::UpdateSearchOffer() {
    const ScanReport report = ReportScan(doc);
    QAction* search = Action(ID_COMPLETE_SCAN);
    // The search is offered for a scan that was not refused and either did not search the free
    // space or was stopped while doing so. A complete scan that ran to its end gets no offer.
    const bool offered = report.entries != nullptr && report.refusal.empty() &&
                         (!report.complete || report.searchStopped);
    searchOffered = offered;
    UpdateRecoverActions();
    // Hidden first, so a banner of the scan before does not stay when this one gives no reason for
    // it.
    searchOffer->hide();
    if (!offered) {
        search->setText(tr(kSearchText));
        return;
    }
    const SearchEstimate estimate = EstimateSearch(doc);
    const QString duration = QString::fromStdString(DurationText(estimate.seconds));
    search->setText(estimate.known ? tr(kSearchText) + tr(": %1 on this card").arg(duration)
                                   : tr(kSearchText));
    const int found = DeletedFileCount(*report.entries);
    // The banner needs an incomplete scan with fewer than five deleted files: four bring it up,
    // five do not. A complete scan whose search was stopped keeps the command but gets no banner.
    if (!report.complete && found < kFewDeletedFiles) searchOffer->Offer(found, duration);
}

void MainWindow::OnCompleteScan() {
    if (doc.noVolume) return;
    const bool before = doc.scanRequest.completeScan;
    // Switched on for this one scan and put back afterwards, so later drive commands follow the
    // user's own setting. This works because OnDriveCommand returns only when the scan is over.
    doc.scanRequest.completeScan = true;
    OnDriveCommand(DriveCommandId(doc.driveLetter));
    doc.scanRequest.completeScan = before;
}

// The toolbar, the menu and the status bar point at the drive scanned last, and say what it
// turned out to be.
void MainWindow::ShowCurrentDrive() {
    const char letter = doc.driveLetter;
    const ScanReport report = ReportScan(doc);
    QAction* drive = Action(DriveCommandId(letter));
    // The action group is exclusive, so checking this action unchecks the one before. When the
    // letter has no action, the old mark is removed instead, so that no other drive looks like the
    // current one.
    if (drive != nullptr) {
        drive->setChecked(true);
    } else if (QAction* checked = driveGroup->checkedAction()) {
        checked->setChecked(false);
    }
    QString text = DriveLabel(letter);
    // A refusal is shown with its reason, a scan with its file system and number of deleted files.
    // With neither, the drive's name stands alone. A stopped scan is mentioned before a stopped
    // search.
    if (!report.refusal.empty()) {
        text += QStringLiteral(" \u2014 not scanned: ") + QString::fromStdString(report.refusal);
    } else if (report.entries != nullptr) {
        const int found = DeletedFileCount(*report.entries);
        text += QStringLiteral(" \u2014 ") + QString::fromStdString(report.fileSystem) +
                QStringLiteral(", ") + tr("%n deleted file(s) found", nullptr, found);
        if (report.stopped) {
            text += tr(" (scan stopped: partly scanned)");
        } else if (report.searchStopped) {
            text += tr(" (search of the free space stopped: partly searched)");
        }
    }
    driveStatus->setText(text);
}

void MainWindow::OnOpenDiskImage() {
    const QString path = chooseImage();
    if (!path.isEmpty()) OpenImage(path);
}

void MainWindow::OpenImage(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const DriveBinding& bound : doc.driveTable.Bound()) {
        // Canonical paths resolve links and "..", so two spellings of one file match. They are
        // empty for a missing file, and without the first test two missing files would count as
        // one. A binding with another offset does not match, as the image is bound at offset 0
        // below.
        const bool same =
            !canonical.isEmpty() && bound.offset == 0 &&
            QFileInfo(QString::fromStdString(bound.sourcePath)).canonicalFilePath() == canonical;
        if (same) {  // already a drive: scan it again rather than bind it twice
            RememberRecentImage(path);
            OnDriveCommand(DriveCommandId(bound.letter));
            return;
        }
    }
    std::string error;
    const std::vector<char> letters = doc.driveTable.BindSource(path.toStdString(), 0, error);
    // No letter means the image was not bound, and error is shown as the reason. Returning here
    // also keeps the path out of the recent images.
    if (letters.empty()) {
        doc.seams.messages->Show(error, MB_ICONEXCLAMATION);
        return;
    }
    RememberRecentImage(path);
    // The mapfile is attached before the scan, so that the scan already knows which parts were not
    // rescued. The drives are refreshed before the command, which needs the new letter's action
    // for its label and check mark.
    AttachMapfileBeside(path.toStdString(), letters);
    RefreshDrives();
    OnDriveCommand(DriveCommandId(letters.front()));
}

// The selected files, or every found file when none is selected: ddrescue given the map
// rescues what the scan read and those files' sectors before the rest of a failing card.
void MainWindow::OnSaveDomainMap() {
    // The map is made from the results of a scan, so without one the user is told to scan first.
    if (!doc.HasVolume()) {
        doc.seams.messages->Show(TEXT_SCAN_FIRST, MB_ICONINFORMATION);
        return;
    }
    const std::string path = askDomainMapPath("need.map");
    if (path.empty()) return;
    const std::vector<int> selected = listView->SelectedEntries();
    std::string error;
    // An empty selection is passed as null, which stands for every found file, and not as an empty
    // list. With three rows selected, the list holds those three indexes.
    if (!SaveScanDomainMap(doc, path, error, selected.empty() ? nullptr : &selected))
        doc.seams.messages->Show(error, MB_ICONEXCLAMATION);
}

// An image that ddrescue wrote is read with its mapfile when one lies beside it, as
// varnel --mapfile reads it: what ddrescue did not rescue counts as unreadable.
void MainWindow::AttachMapfileBeside(const std::string& image, const std::vector<char>& letters) {
    const std::string mapfile = MapfileBeside(image);
    if (mapfile.empty()) return;
    std::string error;
    // A mapfile that cannot be used is reported, but OpenImage goes on and scans the image without
    // it.
    if (!AttachRescueMap(doc.driveTable, letters, mapfile, error)) {
        doc.seams.messages->Show(error, MB_ICONEXCLAMATION);
        return;
    }
    doc.seams.messages->Show(MapfileUsedText(mapfile), MB_ICONINFORMATION);
}

QHBoxLayout* MainWindow::CreateFilterBar(QWidget* parent) {
    filterEdit = new QLineEdit(parent);
    filterEdit->setPlaceholderText(QStringLiteral("Filter names (*.jpg, report)"));
    filterEdit->setClearButtonEnabled(true);
    filterEdit->setToolTip(
        QStringLiteral("Shows only the names that match: * and ? as wildcards, or any part of "
                       "the name"));
    typeFilter = new QComboBox(parent);
    // Each item carries its family number as data, and apply reads that number rather than the
    // item's position in the box.
    for (int family = 0; family < FILE_FAMILY_COUNT; ++family)
        typeFilter->addItem(FamilyName(static_cast<FileFamily>(family)), family);
    typeFilter->setToolTip(QStringLiteral("Shows only files of this kind"));
    // Both controls run this same function, which reads both values, so a change of the name keeps
    // the chosen type and the other way round.
    auto apply = [this] {
        listView->SetFilter(filterEdit->text(),
                            static_cast<FileFamily>(typeFilter->currentData().toInt()));
    };
    connect(filterEdit, &QLineEdit::textChanged, this, apply);
    // Esc ends the search: the list goes back to what it showed before.
    auto* endSearch = new QAction(filterEdit);
    endSearch->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc does this only while the field itself has the focus, so the key keeps its meaning
    // elsewhere in the window.
    endSearch->setShortcutContext(Qt::WidgetShortcut);
    filterEdit->addAction(endSearch);
    connect(endSearch, &QAction::triggered, this, [this] {
        // Clearing emits textChanged and so removes the name filter through apply; the type filter
        // stays as chosen.
        filterEdit->clear();
        listView->setFocus(Qt::ShortcutFocusReason);
    });
    // Connected after the items are in: the first one added becomes current and would already send
    // this signal.
    connect(typeFilter, &QComboBox::currentIndexChanged, this, apply);
    thumbnailSlider = new QSlider(Qt::Horizontal, parent);
    thumbnailSlider->setRange(ThumbnailGrid::SIZE_SMALLEST, ThumbnailGrid::SIZE_LARGEST);
    thumbnailSlider->setSingleStep(16);
    thumbnailSlider->setPageStep(64);
    // The range is set first, since a slider limits its value to it. The grid does not exist yet
    // and is connected later by ConnectThumbnails, so this starting value is not sent to it.
    thumbnailSlider->setValue(ThumbnailGrid::SIZE_DEFAULT);
    thumbnailSlider->setFixedWidth(120);
    thumbnailSlider->setToolTip(tr("Thumbnail size"));
    thumbnailSlider->setAccessibleName(tr("Thumbnail size"));
    thumbnailSlider->hide();
    // Made without a parent; CreateClient adds it to the list's layout, which takes ownership.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 0);
    bar->addWidget(filterEdit, 1);
    bar->addWidget(typeFilter);
    bar->addWidget(thumbnailSlider);
    return bar;
}

void MainWindow::OnFlatView(bool on) {
    selection->SetFlat(on);
}

void MainWindow::OnPreviewPane(bool on) {
    previewPane->setVisible(on);
    if (on) {
        // Grid and list each have a current entry of their own, so the pane takes the one of the
        // view in front.
        previewPane->ShowEntry(Action(ID_THUMBNAILS)->isChecked() ? thumbnailGrid->CurrentEntry()
                                                                  : listView->CurrentEntry());
    } else {
        previewPane->Clear();
    }
}

void MainWindow::OnThumbnails(bool on) {
    resultsStack->setCurrentWidget(on ? static_cast<QWidget*>(thumbnailGrid)
                                      : static_cast<QWidget*>(listView));
    thumbnailSlider->setVisible(on);
    if (on) {
        // Filled at the moment of switching on, from the rows that pass the filter, because the
        // grid is not kept up to date while it is off. Switching off empties it again.
        thumbnailGrid->ShowEntries(listView->ListedEntries());
    } else {
        thumbnailGrid->clear();
    }
}

void MainWindow::OnRecover(bool all) {
    // Recovery opens dialogs, and their event loops could let a device change in; the flag makes
    // ApplyDeviceChanges wait until this method returns.
    const BusyScope busy(commandRunning);
    FinishContentChecks();
    WindowRecoverySeams seams;
    seams.parent = this;
    seams.runModal = modalRunner;
    seams.askDestination = [this] {
        DestinationDialog dialog(doc, this, SuggestedDestination(*this));
        modalRunner(dialog);
        std::optional<ChosenDestination> chosen;
        // acceptedPath is set when the user accepted a destination. Otherwise an empty optional
        // goes back and the remembered destination stays as it was.
        if (dialog.acceptedPath) {
            chosen = ChosenDestination{*dialog.acceptedPath, dialog.keepFoldersBox->isChecked()};
            RememberDestination(*dialog.acceptedPath);
        }
        return chosen;
    };
    seams.openUrl = urlOpener;
    seams.refreshList = [this] { listView->Refill(); };
    seams.askReportPath = askSavePath;
    // The flag tells the two cases apart and not the list: for Recover all the list is empty on
    // purpose, while without the flag an empty list means that nothing is selected.
    RecoverFromWindow(doc, all ? std::vector<int>{} : listView->SelectedEntries(), all, seams);
}

void MainWindow::OnScanMode() {
    ScanModeDialog dialog(doc, this);
    modalRunner(dialog);
}

void MainWindow::OnAbout() {
    AboutDialog dialog(this);
    modalRunner(dialog);
}

// In the desktop's browser; where there is none, or the file is missing, inside the program.
void MainWindow::OnHelpTopics() {
    // This fails in two cases that the file test below separates: with the file present but no
    // handler for it, the window shows the file, and with the file missing it shows the built-in
    // copy.
    if (OpenHelpFile(helpFile, urlOpener)) return;
    const QUrl page = QFileInfo(helpFile).isFile() ? QUrl::fromLocalFile(helpFile)
                                                   : QUrl(QString::fromLatin1(BUILT_IN_HELP));
    HelpWindow window(page, this);
    modalRunner(window);
}

void MainWindow::OnLongNames() {
    doc.OnLongNames();
    // The click has already flipped the check mark. It is set again from the request, so it shows
    // the old state when the document kept the setting unchanged.
    Action(ID_LONG_NAMES)->setChecked(doc.scanRequest.longNames);
}
