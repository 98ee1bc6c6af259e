#include "ui/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "app/Document.h"
#include "ui/AboutDialog.h"
#include "ui/CommandIds.h"
#include "ui/DestinationDialog.h"
#include "ui/DirectoryTree.h"
#include "ui/DriveNames.h"
#include "ui/FileList.h"
#include "ui/HelpFile.h"
#include "ui/ImageList.h"
#include "ui/PreviewPane.h"
#include "ui/ScanModeDialog.h"
#include "ui/VolumeResults.h"
#include "ui/WindowRecovery.h"
#include "ui/WindowSettings.h"
#include "volume/DeviceFacts.h"
#include "volume/SourceFile.h"
#include "volume/SourceIdentity.h"
#include "volume/SourceProblems.h"

namespace {

constexpr int TREE_WIDTH = 212;
constexpr int FIRST_DRIVE_GAP = 20;
constexpr int DRIVE_GAP = 9;

QString DriveText(const char* pattern, char letter) {
    return QString::fromLatin1(pattern).arg(QChar::fromLatin1(letter));
}

int DeletedFileCount(const FoundEntryArray& entries) {
    int count = 0;
    for (int i = 1; i < entries.GetSize(); ++i)
        if (entries[i].kind == KIND_FILE) ++count;
    return count;
}

// Fits on the screen it opens on, however small: a window larger than the screen hides its
// own status bar.
QSize DefaultWindowSize() {
    const QSize wanted(1100, 720);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return wanted;
    const QSize available = screen->availableGeometry().size() * 9 / 10;
    return wanted.boundedTo(available);
}

constexpr int kDriveChangeMessageMs = 10000;

// Marks the frame busy for a scope: device changes wait until the command is done.
class BusyScope {
  public:
    explicit BusyScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = before_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& flag_;
    bool before_;
};

bool AnyVanished(const DriveTable& table) {
    for (const DriveBinding& binding : table.Bound())
        if (binding.vanished) return true;
    return false;
}

QString ChooseImageFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open disk image"), QString(),
                                        QStringLiteral("Disk images (*.img *.ima *.vfd *.raw "
                                                       "*.dd *.bin);;All files (*)"));
}

}  // namespace

MainWindow::MainWindow(Document& document, ModalRunner runModal, QWidget* parent)
    : QMainWindow(parent),
      m_document(document),
      m_runModal(std::move(runModal)),
      m_chooseImage([this] { return ChooseImageFile(this); }),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_askSavePath([this](const std::string& suggested) {
          return QFileDialog::getSaveFileName(this, QStringLiteral("Save recovery report"),
                                              QString::fromStdString(suggested),
                                              QStringLiteral("JSON reports (*.json)"))
              .toStdString();
      }),
      m_strHelpFile(HelpFilePath()),
      m_scanDialogs(this, [this](QDialog& dialog) { return m_runModal(dialog); }) {
    setWindowIcon(ApplicationIcon());
    m_pDriveGroup = new QActionGroup(this);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    BuildDriveList();
    AddDriveCommands();
    CreateStatusBar();
    CreateClient();
    ConnectDocument();
    SetActiveView(m_pListView);
    m_pListView->setFocus();  // the list is the active view when the window first shows
    resize(DefaultWindowSize());
    RestoreWindowSettings(*this);
    m_pDeviceWatch = new DeviceWatch([this] { return ApplyDeviceChanges(); }, this);
    m_pTreeView->OnInitialUpdate();
}

MainWindow::~MainWindow() {
    if (m_bSaveSettings) SaveWindowSettings(*this);
    m_document.m_onDriveCommandStart = nullptr;
    m_document.m_onRefreshViews = nullptr;
    m_document.m_closeMainWindow = nullptr;
    m_document.m_onLongNamesChanged = nullptr;
}

QAction* MainWindow::AddAction(unsigned commandId, const QString& text, const QString& statusTip) {
    auto* action = new QAction(text, this);
    action->setData(commandId);
    if (!statusTip.isEmpty()) action->setStatusTip(statusTip);
    m_actions[commandId] = action;
    return action;
}

QAction* MainWindow::Action(unsigned commandId) const {
    auto it = m_actions.find(commandId);
    return it != m_actions.end() ? it->second : nullptr;
}

void MainWindow::CreateActions() {
    const QString undelete = QStringLiteral("Undelete selected items");
    QAction* open = AddAction(ID_FILE_OPEN, QStringLiteral("&Open disk image..."),
                              QStringLiteral("Open a disk image file and scan it"));
    open->setShortcut(QKeySequence::Open);
    open->setIcon(ThemeIcon("document-open"));
    connect(open, &QAction::triggered, this, &MainWindow::OnOpenDiskImage);
    QAction* exit =
        AddAction(ID_APP_EXIT, QStringLiteral("E&xit"), QStringLiteral("Quit the application"));
    exit->setToolTip(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    exit->setIcon(ThemeIcon("application-exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QAction* longNames = AddAction(ID_LONG_NAMES, QStringLiteral("Find &long filenames"), {});
    longNames->setCheckable(true);
    longNames->setChecked(m_document.scanRequest.longNames);
    connect(longNames, &QAction::triggered, this, &MainWindow::OnLongNames);
    QAction* scanMode = AddAction(ID_SCAN_MODE, QStringLiteral("&Scan mode..."), {});
    connect(scanMode, &QAction::triggered, this, &MainWindow::OnScanMode);

    QAction* selectAll = AddAction(ID_SELECT_ALL, QStringLiteral("Select &all"), {});
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setIcon(ThemeIcon("edit-select-all"));
    connect(selectAll, &QAction::triggered, this, [this] { m_pListView->OnSelectAll(); });
    QAction* recover =
        AddAction(ID_RECOVER_SELECTED, QStringLiteral("&Recover selected items"), undelete);
    connect(recover, &QAction::triggered, this, [this] { OnRecover(false); });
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
    connect(flat, &QAction::toggled, this, &MainWindow::OnFlatView);
    QAction* preview = AddAction(ID_PREVIEW, QStringLiteral("&Preview pane"),
                                 QStringLiteral("Show what recovering the current file would "
                                                "write"));
    preview->setCheckable(true);
    preview->setShortcut(QKeySequence(Qt::Key_F3));
    connect(preview, &QAction::toggled, this, &MainWindow::OnPreviewPane);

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
    for (QAction* pane : {nextPane, previousPane}) {
        addAction(pane);  // reachable by its key only
        connect(pane, &QAction::triggered, this, &MainWindow::SwitchPane);
    }
}

void MainWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(Action(ID_FILE_OPEN));
    file->addSeparator();
    file->addAction(Action(ID_APP_EXIT));

    m_pRecoverMenu = menuBar()->addMenu(QStringLiteral("&Recover"));
    m_pRecoverMenu->addAction(Action(ID_SELECT_ALL));
    m_pRecoverMenu->addAction(Action(ID_RECOVER_SELECTED));
    m_pRecoverMenu->addAction(Action(ID_RECOVER_ALL));
    m_pDriveSeparator = m_pRecoverMenu->addSeparator();

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(Action(ID_FLAT_VIEW));
    view->addAction(Action(ID_PREVIEW));

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->addAction(Action(ID_LONG_NAMES));
    settings->addAction(Action(ID_SCAN_MODE));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(Action(ID_HELP_TOPICS));
    help->addAction(Action(ID_APP_ABOUT));
}

void MainWindow::CreateToolBar() {
    m_wndToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_wndToolBar->setMovable(false);
    m_wndToolBar->setFloatable(false);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_wndToolBar->setIconSize(QSize(16, 16));
    m_wndToolBar->toggleViewAction()->setEnabled(false);
    m_wndToolBar->addAction(Action(ID_RECOVER_BUTTON));
    m_wndToolBar->addAction(Action(ID_RECOVER_ALL));
}

int MainWindow::BuildDriveList() {
    m_szDrives.clear();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const int type = m_document.m_driveTable.GetDriveType(letter);
        if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE) m_szDrives += letter;
    }
    return static_cast<int>(m_szDrives.size());
}

// (Re)builds one toolbar button and one "Scan" entry per listed drive, in letter order,
// behind the Recover button and the "&Recover" entries. Each names what the drive is.
void MainWindow::AddDriveCommands() {
    for (QAction* item : m_driveToolBarItems) m_wndToolBar->removeAction(item);
    m_driveToolBarItems.clear();
    for (unsigned id = ID_DRIVE_A; id <= ID_DRIVE_Z; ++id) {
        if (QAction* old = Action(id)) {
            m_pRecoverMenu->removeAction(old);
            m_actions.erase(id);
            old->deleteLater();
        }
    }
    m_pDriveSeparator->setVisible(!m_szDrives.empty());
    for (size_t k = 0; k < m_szDrives.size(); ++k) {
        const char letter = m_szDrives[k];
        const unsigned id = DriveCommandId(letter);
        QAction* drive = AddAction(id, {}, DriveText("Explore deleted files in Drive %1:", letter));
        drive->setIcon(ThemeIcon(m_document.m_driveTable.GetDriveType(letter) == DRIVE_REMOVABLE
                                     ? "drive-removable-media"
                                     : "drive-harddisk",
                                 IMAGE_DRIVE));
        drive->setIconVisibleInMenu(false);
        drive->setCheckable(true);
        drive->setActionGroup(m_pDriveGroup);
        NameDriveAction(letter);
        connect(drive, &QAction::triggered, this, [this, id] { OnDriveCommand(id); });

        auto* gap = new QWidget(m_wndToolBar);
        gap->setFixedWidth(k == 0 ? FIRST_DRIVE_GAP : DRIVE_GAP);
        m_driveToolBarItems.push_back(m_wndToolBar->addWidget(gap));
        m_wndToolBar->addAction(drive);
        m_driveToolBarItems.push_back(drive);
        m_pRecoverMenu->addAction(drive);
    }
}

void MainWindow::NameDriveAction(char letter) {
    QAction* drive = Action(DriveCommandId(letter));
    const DriveBinding* binding = m_document.m_driveTable.Find(letter);
    if (drive == nullptr || binding == nullptr) return;
    const DriveName name = NameDrive(*binding, IdentifyDrive(*binding),
                                     DeviceFactsOf(binding->sourcePath), AccessNote(*binding));
    drive->setText(name.menuText);
    drive->setIconText(name.shortText);
    drive->setToolTip(name.toolTip);
}

// What stands between the user and a device they may not open, and how it can be read.
QString MainWindow::AccessNote(const DriveBinding& binding) const {
    if (binding.vanished)
        return QStringLiteral("removed: what was found on it stays until another drive is scanned");
    if (binding.openError == 0 || binding.granted) return {};
    if (m_diskService.Available())
        return QStringLiteral("opens through udisks2 once you give your authorisation");
    return QString::fromStdString(OpenNeedsText(binding.sourcePath, binding.openError));
}

// A device the user may not open is opened read-only by the desktop's disk service, which
// asks the user first; the drive is then bound to what the service opened. When it refuses,
// the drive command reports the missing rights with the service's reason.
void MainWindow::OpenThroughDiskService(char letter) {
    DriveTable& table = m_document.m_driveTable;
    const DriveBinding* binding = table.Find(letter);
    if (binding == nullptr || binding->openError == 0 || binding->granted ||
        !m_diskService.Available()) {
        return;
    }
    QString refusal;
    const int fd = m_diskService.OpenReadOnly(QString::fromStdString(binding->sourcePath), refusal);
    std::string error = refusal.toStdString();
    if (fd >= 0) {
        SourceFile file;
        const int adoptError = file.Adopt(fd);
        if (adoptError == 0 && !table.BindGranted(letter, std::move(file), error).empty()) {
            RefreshDrives();
            return;
        }
        if (adoptError != 0) error = std::strerror(adoptError);
    }
    table.drives[DriveIndexOf(letter)].grantRefusal = "udisks2 did not open it: " + error;
}

void MainWindow::RefreshDrives() {
    BuildDriveList();
    AddDriveCommands();
    if (!m_document.m_bNoVolume) ShowCurrentDrive();
}

void MainWindow::WatchBlockDevices() {
    m_pDeviceWatch->Start();
}

char MainWindow::DriveInUse() const {
    return m_document.m_bNoVolume ? 0 : m_document.m_chDrive;
}

bool MainWindow::ApplyDeviceChanges() {
    if (m_bBusy || QApplication::activeModalWidget() != nullptr) return false;
    const std::vector<DriveBinding> before = m_document.m_driveTable.Bound();
    if (m_document.m_driveTable.SyncBlockDevices(DriveInUse())) {
        RefreshDrives();
        ShowDriveChanges(before);
    }
    return true;
}

// Says in the status bar which drives came and went; a letter that went and was taken by
// another device at once counts as both.
void MainWindow::ShowDriveChanges(const std::vector<DriveBinding>& before) {
    const std::vector<DriveBinding> after = m_document.m_driveTable.Bound();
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
    for (const DriveBinding& binding : before)
        if (!among(binding, after)) removed << DriveText("%1:", binding.letter);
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
    if (drive == nullptr) return DriveText("%1:", letter);
    return drive->iconText().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void MainWindow::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    const QString ready = QStringLiteral("Ready");
    connect(bar, &QStatusBar::messageChanged, bar, [bar, ready](const QString& message) {
        if (message.isEmpty()) bar->showMessage(ready);
    });
    bar->showMessage(ready);
    m_pDriveStatus = new QLabel(bar);
    bar->addPermanentWidget(m_pDriveStatus);
}

void MainWindow::CreateClient() {
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_pTreeView = new DirectoryTree(m_document, m_wndSplitter);
    auto* listPane = new QWidget(m_wndSplitter);
    m_pListView = new FileList(m_document, listPane);
    m_wndSplitter->addWidget(m_pTreeView);
    m_wndSplitter->addWidget(listPane);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    listLayout->addLayout(CreateFilterBar(listPane));
    m_pListSplitter = new QSplitter(Qt::Vertical, listPane);
    m_pListView->setParent(m_pListSplitter);
    m_pPreview = new PreviewPane(m_document, m_pListSplitter);
    m_pListSplitter->addWidget(m_pListView);
    m_pListSplitter->addWidget(m_pPreview);
    m_pListSplitter->setChildrenCollapsible(false);
    m_pListSplitter->setStretchFactor(0, 3);
    m_pListSplitter->setStretchFactor(1, 2);
    m_pPreview->hide();
    listLayout->addWidget(m_pListSplitter, 1);
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    m_wndSplitter->setChildrenCollapsible(false);
    m_wndSplitter->setSizes({TREE_WIDTH, width() - TREE_WIDTH});
    m_pTreeView->m_pListView = m_pListView;
    m_pListView->m_pTreeView = m_pTreeView;
    m_pTreeView->m_onActivated = [this] { SetActiveView(m_pTreeView); };
    m_pListView->m_onActivated = [this] { SetActiveView(m_pListView); };
    m_pTreeView->m_onTitleChanged = [this] { UpdateTitle(); };
    m_pListView->m_onRecover = [this] { OnRecover(false); };
    m_pListView->m_onPreview = [this](int index) {
        Action(ID_PREVIEW)->setChecked(true);
        m_pPreview->ShowEntry(index);
    };
    connect(m_pListView, &QTreeWidget::currentItemChanged, this, [this] {
        if (m_pPreview->isVisible()) m_pPreview->ShowEntry(m_pListView->CurrentEntry());
    });
    // Choosing a directory in the tree leaves the flat view.
    connect(m_pTreeView, &QTreeWidget::currentItemChanged, this, [this] {
        const QSignalBlocker quiet(Action(ID_FLAT_VIEW));
        Action(ID_FLAT_VIEW)->setChecked(m_pListView->m_bFlat);
    });
    setCentralWidget(m_wndSplitter);
}

void MainWindow::ConnectDocument() {
    m_document.m_onDriveCommandStart = [this] { m_pTreeView->m_bDirectoryShown = false; };
    m_document.m_onRefreshViews = [this] {
        m_pListView->ClearList();
        m_pListView->ShowDirectory(0);
        m_pTreeView->FillTree();
        FitTreePane();
        if (Action(ID_FLAT_VIEW)->isChecked()) m_pListView->ShowAllFiles();
        m_pPreview->Clear();
    };
    m_document.m_closeMainWindow = [this] { CloseMainWindow(); };
    m_document.m_onLongNamesChanged = [this](bool on) { Action(ID_LONG_NAMES)->setChecked(on); };
    m_document.SetScanDialogs(&m_scanDialogs);
}

// The tree pane grows to show its drive line whole, up to a third of the window: that line
// says what the scan found, or why it found nothing, and cut short it says neither.
void MainWindow::FitTreePane() {
    QList<int> sizes = m_wndSplitter->sizes();
    if (sizes.size() != 2 || m_pTreeView->topLevelItemCount() == 0) return;
    const int total = sizes[0] + sizes[1];
    const int width = std::min(m_pTreeView->WholeWidth(), total / 3);
    if (width <= sizes[0]) return;
    m_wndSplitter->setSizes({width, total - width});
}

void MainWindow::SetActiveView(QWidget* view) {
    m_pActiveView = view;
    const bool listActive = view == m_pListView;
    for (unsigned id : {ID_SELECT_ALL, ID_RECOVER_SELECTED, ID_RECOVER_BUTTON})
        Action(id)->setEnabled(listActive);
}

void MainWindow::SwitchPane() {
    QWidget* next = m_pActiveView == m_pListView ? static_cast<QWidget*>(m_pTreeView)
                                                 : static_cast<QWidget*>(m_pListView);
    SetActiveView(next);
    next->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::UpdateTitle() {
    setWindowTitle(QString::fromStdString(m_document.m_strTitle) + QStringLiteral(" - ") +
                   QString::fromLatin1(APP_TITLE));
}

void MainWindow::CloseMainWindow() {
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

void MainWindow::OnDriveCommand(unsigned commandId) {
    {
        const BusyScope busy(m_bBusy);
        OpenThroughDiskService(LetterOfDriveCommand(commandId));
        // The scan holds the thread: the message shows at once and stays until it ends.
        statusBar()->showMessage(
            QStringLiteral("Scanning %1...").arg(DriveLabel(LetterOfDriveCommand(commandId))));
        statusBar()->repaint();
        m_document.OnDrive(commandId);
        statusBar()->clearMessage();
    }
    // A device that went while its scan was on screen goes now that another scan replaced it.
    if (AnyVanished(m_document.m_driveTable) &&
        m_document.m_driveTable.SyncBlockDevices(DriveInUse())) {
        RefreshDrives();
    }
    UpdateTitle();
    ShowCurrentDrive();
}

// The toolbar, the menu and the status bar point at the drive scanned last, and say what it
// turned out to be.
void MainWindow::ShowCurrentDrive() {
    const char letter = m_document.m_chDrive;
    const VolumeResults results = CurrentResults(m_document);
    QAction* drive = Action(DriveCommandId(letter));
    if (drive != nullptr) {
        drive->setChecked(true);
    } else if (QAction* checked = m_pDriveGroup->checkedAction()) {
        checked->setChecked(false);
    }
    QString text = DriveLabel(letter);
    if (!results.refusal.isEmpty()) {
        text += QStringLiteral(" \u2014 not scanned: ") + results.refusal;
    } else if (results.entries != nullptr) {
        text += QStringLiteral(" \u2014 %1, %2 deleted files found")
                    .arg(results.fileSystem)
                    .arg(DeletedFileCount(*results.entries));
        if (results.stopped) text += QStringLiteral(" (scan stopped: partly scanned)");
    }
    m_pDriveStatus->setText(text);
}

void MainWindow::OnOpenDiskImage() {
    const QString path = m_chooseImage();
    if (path.isEmpty()) return;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const DriveBinding& bound : m_document.m_driveTable.Bound()) {
        const bool same =
            !canonical.isEmpty() && bound.offset == 0 &&
            QFileInfo(QString::fromStdString(bound.sourcePath)).canonicalFilePath() == canonical;
        if (same) {  // already a drive: scan it again rather than bind it twice
            OnDriveCommand(DriveCommandId(bound.letter));
            return;
        }
    }
    std::string error;
    const std::vector<char> letters =
        m_document.m_driveTable.BindSource(path.toStdString(), 0, error);
    if (letters.empty()) {
        m_document.seams.messages->Show(error, MB_ICONEXCLAMATION);
        return;
    }
    RefreshDrives();
    OnDriveCommand(DriveCommandId(letters.front()));
}

QHBoxLayout* MainWindow::CreateFilterBar(QWidget* parent) {
    m_pFilterEdit = new QLineEdit(parent);
    m_pFilterEdit->setPlaceholderText(QStringLiteral("Filter names (*.jpg, report)"));
    m_pFilterEdit->setClearButtonEnabled(true);
    m_pFilterEdit->setToolTip(
        QStringLiteral("Shows only the names that match: * and ? as wildcards, or any part of "
                       "the name"));
    m_pTypeFilter = new QComboBox(parent);
    for (int family = 0; family < FILE_FAMILY_COUNT; ++family)
        m_pTypeFilter->addItem(FamilyName(static_cast<FileFamily>(family)), family);
    m_pTypeFilter->setToolTip(QStringLiteral("Shows only files of this kind"));
    auto apply = [this] {
        m_pListView->SetFilter(m_pFilterEdit->text(),
                               static_cast<FileFamily>(m_pTypeFilter->currentData().toInt()));
    };
    connect(m_pFilterEdit, &QLineEdit::textChanged, this, apply);
    connect(m_pTypeFilter, &QComboBox::currentIndexChanged, this, apply);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 0);
    bar->addWidget(m_pFilterEdit, 1);
    bar->addWidget(m_pTypeFilter);
    return bar;
}

void MainWindow::OnFlatView(bool on) {
    if (on) {
        m_pListView->ShowAllFiles();
    } else {
        m_pListView->ShowDirectory(m_pListView->m_nShownDirectory);
    }
}

void MainWindow::OnPreviewPane(bool on) {
    m_pPreview->setVisible(on);
    if (on) {
        m_pPreview->ShowEntry(m_pListView->CurrentEntry());
    } else {
        m_pPreview->Clear();
    }
}

void MainWindow::OnRecover(bool all) {
    const BusyScope busy(m_bBusy);
    WindowRecoverySeams seams;
    seams.parent = this;
    seams.runModal = m_runModal;
    seams.askDestination = [this] {
        DestinationDialog dialog(m_document, this);
        m_runModal(dialog);
        return dialog.m_accepted;
    };
    seams.openUrl = m_openUrl;
    seams.refreshList = [this] { m_pListView->Refill(); };
    seams.askReportPath = m_askSavePath;
    RecoverFromWindow(m_document, all ? std::vector<int>{} : m_pListView->SelectedEntries(), all,
                      seams);
}

void MainWindow::OnScanMode() {
    ScanModeDialog dialog(m_document, this);
    m_runModal(dialog);
}

void MainWindow::OnAbout() {
    AboutDialog dialog(this);
    m_runModal(dialog);
}

void MainWindow::OnHelpTopics() {
    OpenHelpFile(m_strHelpFile, m_openUrl);
}

void MainWindow::OnLongNames() {
    m_document.OnLongNames();
    Action(ID_LONG_NAMES)->setChecked(m_document.scanRequest.longNames);
}
