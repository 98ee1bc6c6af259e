#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "app/PlatformCheck.h"
#include "ui/ModalRunner.h"

class Document;
class MainWindow;
class MessageSink;

// The start-up of the desktop program: reads the command line, creates the document (which
// runs the platform check), binds the drives named there and the FAT block devices found, and
// opens the main window. Owns the document and the frame for the whole run.
class Application {
  public:
    explicit Application(MessageSink& messages,
                         std::optional<PlatformInfo> platform = CurrentPlatform(),
                         ModalRunner runModal = ExecRunner());
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // False when the program must end at once (malformed arguments, unknown code page).
    bool InitInstance(const QStringList& arguments);

    Document* Doc() const { return document_.get(); }
    MainWindow* Window() const { return frame_.get(); }

  private:
    void Warn(const QString& text);

    MessageSink& messages_;
    std::optional<PlatformInfo> platform_;
    ModalRunner runModal_;
    std::unique_ptr<Document> document_;
    std::unique_ptr<MainWindow> frame_;
};
