#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "app/PlatformCheck.h"
#include "ui/ModalRunner.h"

class CDaoViewDoc;
class CMainFrame;
class MessageSink;

// The start-up of the desktop program: reads the command line, creates the document (which
// runs the platform check), binds the drives named there and the FAT block devices found, and
// opens the main window. Owns the document and the frame for the whole run.
class CUndeleteApp {
  public:
    explicit CUndeleteApp(MessageSink& messages,
                          std::optional<PlatformInfo> platform = CurrentPlatform(),
                          ModalRunner runModal = ExecRunner());
    ~CUndeleteApp();
    CUndeleteApp(const CUndeleteApp&) = delete;
    CUndeleteApp& operator=(const CUndeleteApp&) = delete;

    // False when the program must end at once (malformed arguments, unknown code page).
    bool InitInstance(const QStringList& arguments);

    CDaoViewDoc* Document() const { return document_.get(); }
    CMainFrame* MainFrame() const { return frame_.get(); }

  private:
    void Warn(const QString& text);

    MessageSink& messages_;
    std::optional<PlatformInfo> platform_;
    ModalRunner runModal_;
    std::unique_ptr<CDaoViewDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
};
