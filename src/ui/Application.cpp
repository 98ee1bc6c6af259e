/*
 * Turns the command line into a document with bound drives and then a main window. Malformed
 * arguments or an unknown code page end InitInstance before either is created, so Doc and Window
 * still return null. A source that cannot be bound only causes a warning, and the start goes on.
 */
#include "ui/Application.h"

#include "app/Document.h"
#include "ui/CommandLine.h"
#include "ui/LetterMemory.h"
#include "ui/MainWindow.h"
#include "ui/RecentImages.h"
#include "volume/DriveTable.h"

Application::Application(MessageSink& messages, std::optional<PlatformInfo> platform,
                         ModalRunner runModal)
    : messages_(messages), platform_(platform), runModal_(std::move(runModal)) {}

// The frame goes before the document whose hooks it holds.
Application::~Application() {
    frame_.reset();
}

void Application::Warn(const QString& text) {
    messages_.Show(text.toStdString(), MB_ICONEXCLAMATION);
}

bool Application::InitInstance(const QStringList& arguments) {
    StartupOptions options;
    QString error;
    if (!ParseCommandLine(arguments, options, error)) {
        Warn(error);
        return false;
    }
    OemCodePage codePage(options.codePage);
    if (!codePage.IsValid()) {
        Warn(QStringLiteral("Unknown code page: %1").arg(QString::fromStdString(options.codePage)));
        return false;
    }

    document_ = std::make_unique<Document>(messages_, platform_);
    document_->scanRequest.codePage = codePage;
    // The list shows as soon as the walk ends; the window checks the contents after.
    document_->scanRequest.contentChecksLater = true;
    DriveTable& drives = document_->driveTable;
    RecallDriveLetters(drives);
    char firstNamed = 0;  // the first drive of the sources named: scanned at once
    for (const SourceArgument& source : options.sources) {
        std::string bindError;
        const std::vector<char> letters = drives.BindSource(source.path, source.letter, bindError);
        if (letters.empty()) Warn(QString::fromStdString(bindError));
        // The test for empty letters comes first because front() on an empty vector is undefined.
        // Block devices are kept out of the recent images.
        if (!letters.empty() && !drives.Find(letters.front())->blockDevice)
            RememberRecentImage(QString::fromStdString(source.path));
        // If the first source fails and the second yields D and E, D is kept and later sources do
        // not replace it.
        if (firstNamed == 0 && !letters.empty()) firstNamed = letters.front();
    }
    if (options.scanBlockDevices) drives.BindBlockDevices();

    frame_ = std::make_unique<MainWindow>(*document_, runModal_);
    if (options.scanBlockDevices) frame_->WatchBlockDevices();
    frame_->show();
    // Comes last, so that binding is done and the window is shown when the command starts.
    if (firstNamed != 0 && document_->canRun) frame_->OnDriveCommand(DriveCommandId(firstNamed));
    return true;
}
