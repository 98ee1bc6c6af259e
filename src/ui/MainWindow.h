#pragma once

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/DeviceWatch.h"
#include "ui/DriveRow.h"
#include "ui/ModalRunner.h"
#include "ui/UDisksAccess.h"
#include "ui/WidgetScanDialogs.h"
#include "volume/DriveTable.h"

class BrowseSelection;
class Document;
class DriveChooser;
class FileList;
class DirectoryTree;
class PreviewPane;
class QAction;
class QActionGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class SearchOfferBanner;
class ThumbnailGrid;

// The main window: the toolbar with the Recover button and one button per drive, the menus,
// the status bar, and two screens: the drive chooser, first, and after a drive command the
// splitter with the directory tree on the left and the file list, the active view at start, on
// the right. Every command is a QAction that carries its command id.
//
// The document belongs to the caller and must outlive the frame; the frame installs the
// views' hooks and its scan dialogs in it.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(Document& document, ModalRunner runModal = ExecRunner(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The action of a command id (a drive command only while that drive is listed).
    QAction* Action(unsigned commandId) const;
    // The number of letters listed in driveLetters.
    int BuildDriveList();

    void OnDriveCommand(unsigned commandId);
    // Lists the drives of the drive table anew: toolbar buttons and menu entries.
    void RefreshDrives();
    // Offers block devices that come while the program runs, and takes away those that go.
    void WatchBlockDevices();
    // Brings the drives up to date with the block devices there are now; false while a command
    // runs, which must not see its drives change under it.
    bool ApplyDeviceChanges();
    void OnOpenDiskImage();
    // Binds the image at `path` (or finds it bound already) and scans it.
    void OpenImage(const QString& path);
    // The drive chooser, filled anew, in place of the panes.
    void ShowDriveChooser();
    void AttachMapfileBeside(const std::string& image, const std::vector<char>& letters);
    void OnSaveDomainMap();
    void OnScanMode();
    // Scans the drive on screen again with the complete scan, this once.
    void OnCompleteScan();
    // Recovers the list's selection, or with `all` every found file of the drive.
    void OnRecover(bool all);
    void OnFlatView(bool on);
    void OnPreviewPane(bool on);
    // Shows the pictures of the list as thumbnails in its place, or the list again.
    void OnThumbnails(bool on);
    void OnAbout();
    void OnHelpTopics();
    void OnLongNames();
    void SwitchPane();
    void SetActiveView(QWidget* view);
    void UpdateRecoverActions();
    void UpdateTitle();
    void ShowCurrentDrive();
    // Widens the tree pane to show the drive line whole, up to a third of the window.
    void FitTreePane();
    // Posts a close, so that the caller returns first.
    void CloseMainWindow();

    Document& doc;
    std::string driveLetters;           // letters of the listed drives, in order
    QStackedWidget* screens = nullptr;  // the drive chooser or the splitter
    DriveChooser* driveChooser = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* toolBar = nullptr;
    QMenu* recoverMenu = nullptr;
    QMenu* driveMenu = nullptr;          // the drives, the chooser, the images
    QMenu* driveButtonMenu = nullptr;    // the drives again, under the toolbar's Drives button
    QMenu* recentMenu = nullptr;         // the disk images opened before
    QAction* driveSeparator = nullptr;   // before the drive entries of the Drive menu
    QActionGroup* driveGroup = nullptr;  // the drive commands; the current one is checked
    QLabel* driveStatus = nullptr;       // the status bar's word on the current drive
    QLineEdit* filterEdit = nullptr;     // the name pattern over the list
    QComboBox* typeFilter = nullptr;     // the family of file types
    QSplitter* listSplitter = nullptr;   // the list above the preview
    PreviewPane* previewPane = nullptr;
    SearchOfferBanner* searchOffer = nullptr;  // the complete scan offered after a poor result
    BrowseSelection* selection = nullptr;      // what both panes browse
    DirectoryTree* treeView = nullptr;
    FileList* listView = nullptr;
    ThumbnailGrid* thumbnailGrid = nullptr;  // in the list's place under View > Thumbnails
    QStackedWidget* resultsStack = nullptr;  // the list or the thumbnails
    QSlider* thumbnailSlider = nullptr;      // the thumbnails' size, beside the filters
    QWidget* activeView = nullptr;

    ModalRunner modalRunner;
    std::function<QString()> chooseImage;        // the file dialog of "Open disk image..."
    std::function<bool(const QUrl&)> urlOpener;  // the desktop's handler of the help file
    // Asks where to save a file, given a suggested path; empty when cancelled (the desktop's
    // file dialog; tests answer it themselves).
    std::function<std::string(const std::string&)> askSavePath;
    // Where "Save the map of what recovery needs" writes, given a suggestion; "" to cancel.
    std::function<std::string(const std::string&)> askDomainMapPath;
    // Opens the devices the user may not open, with the desktop's authorisation.
    UDisksAccess diskService;
    DeviceWatch* deviceWatch = nullptr;
    bool commandRunning = false;  // a drive command or a recovery runs
    bool searchOffered = false;   // the scan shown may be searched (further) for lost files
    QString helpFile;
    bool saveSettings = true;  // the window's settings are stored when it goes

  private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateClient();
    QHBoxLayout* CreateFilterBar(QWidget* parent);
    void ConnectDocument();
    void ConnectThumbnails();
    void AddDriveCommands();
    void NameDriveAction(char letter);
    QString AccessNote(const DriveBinding& binding) const;
    QString DriveLabel(char letter) const;
    void FillDriveChooser();
    void FillRecentMenu();
    void FixDrive(char letter, DriveFix fix);
    void UnmountDrive(char letter);
    char DriveInUse() const;
    // Offers the complete scan of the drive on screen with its measured time, unless it ran.
    void UpdateSearchOffer();
    // The content checks the scan left for after the list is shown: a few requests each time
    // the window is idle, the ratings updated in place, their progress in the status bar.
    void StepContentChecks();
    // What is left of them at once: before a recovery, which reads the ratings as final.
    void FinishContentChecks();
    void ShowDriveChanges(const std::vector<DriveBinding>& before);
    void OpenThroughDiskService(char letter);
    QAction* AddAction(unsigned commandId, const QString& text, const QString& statusTip);

    WidgetScanDialogs scanDialogs;
    QTimer* contentChecks = nullptr;
    std::map<unsigned, QAction*> commandActions;
};
