#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How far a recovery run has come: what a progress display shows.
struct RecoverFigures {
    uint64_t filesDone = 0;
    uint64_t filesTotal = 0;
    uint64_t bytesDone = 0;     // written to the destination so far
    uint64_t bytesTotal = 0;    // the sizes of all the run's files together
    double bytesPerSecond = 0;  // 0 until a rate can be measured
    double secondsLeft = -1;    // -1 while it cannot be told
    std::string currentName;    // display name of the file being written
};

// What a recovery run shows while it copies, and how the user stops it. The front end
// provides it: the command line draws one line on stderr (only on a terminal) and answers
// Ctrl+C and SIGTERM; the desktop program shows a progress window whose Cancel button sets
// the request. Everything runs on the caller's thread, so an implementation that must see a
// click processes its events in Show.
class RecoverProgress {
  public:
    virtual ~RecoverProgress() = default;
    // The figures changed. Called a few times a second at most, and once at the end.
    virtual void Show(const RecoverFigures& figures) = 0;
    // The run is over; take the display down.
    virtual void Close() = 0;
    // Asked before every read. Once true, the run stops there: the file being written is kept
    // under its "(incomplete)" name and no further file is started.
    virtual bool CancelRequested() = 0;
};

// Seconds on a steady clock; tests hand in one that they move by hand.
using SecondsClock = std::function<double()>;
double SteadySeconds();

// Keeps the figures of one run, works out rate and time left, and passes them on to a
// RecoverProgress (which may be null: nothing is shown and nothing cancels) without flooding
// it: a redraw at most every `SHOW_INTERVAL` seconds.
class RecoverMeter {
  public:
    static constexpr double SHOW_INTERVAL = 0.2;

    RecoverMeter(RecoverProgress* progress, uint64_t filesTotal, uint64_t bytesTotal,
                 SecondsClock clock = SteadySeconds);

    void StartFile(const std::string& name);
    void AddBytes(uint64_t bytes);
    // The file is done with, whatever its result; its bytes not written leave the total.
    void FinishFile(uint64_t sizeExpected, uint64_t bytesWritten);
    // Whether the user asked the run to stop; stays true once it was.
    bool Cancelled();
    // Shows the final figures and takes the display down.
    void Close();

    const RecoverFigures& Figures() const { return figures_; }

  private:
    void Update(bool force);

    RecoverProgress* progress_;
    SecondsClock clock_;
    RecoverFigures figures_;
    double started_ = 0;
    double lastShown_ = -1;
    bool cancelled_ = false;
    bool closed_ = false;
};
