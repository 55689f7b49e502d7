#pragma once
// The temporary files the program has made and not yet put in place or
// removed, so that a run ended by SIGTERM, SIGINT or SIGHUP removes them:
// it leaves only what it had put in place whole, and every earlier file as
// it was.

#include <QString>

#include <functional>

namespace platform {

// A new file, open for reading and writing, under a short hidden name in
// `folder`, so that a rename over the destination stays on one file system:
// a name made from the destination's own would pass the system's limit on a
// name's length when that one is near it. Its descriptor, or -1 and errno.
// The file counts as temporary until one of the two calls below.
int createTemporaryFile(const QString& folder, unsigned mode, QString& temp);
// Renames `temp` over `target`: 0, or the system's code of the failure.
int installTemporaryFile(const QString& temp, const QString& target);
void removeTemporaryFile(const QString& temp);

// A new, empty folder under a short hidden name in `folder`, for files that
// are put in place as one folder; 0, or the system's code of the failure.
// It counts as temporary, and goes once its own temporary files are gone,
// until installTemporaryFile renames it or removeTemporaryFolder removes it
// (empty by then).
int createTemporaryFolder(const QString& folder, QString& temp);
void removeTemporaryFolder(const QString& temp);

// Keeps the file `target` under a second hidden name in its folder, a
// temporary file like the others, so that a set of files can be undone once
// new ones are renamed over their names (installTemporaryFile puts it
// back): 0, or the system's code of the failure. The second name is a hard
// link and `target` keeps its file; where the file system has no hard
// links, the file is renamed to it (`moved` is set), and `target` is empty
// until a new file takes its place.
int keepOldFile(const QString& target, QString& second, bool& moved);

// Held while files are put in place. A signal that comes meanwhile ends the
// run only once all of them, or none, are there: the holder asks
// interrupted() before each step and, when it says so, puts back what it
// changed and calls end(). One still unmet when every file is there
// (placed()) is told to the program once this hold is released, and ends
// nothing by itself.
class TemporaryFilesHold {
public:
    TemporaryFilesHold();
    ~TemporaryFilesHold();
    TemporaryFilesHold(const TemporaryFilesHold&) = delete;
    TemporaryFilesHold& operator=(const TemporaryFilesHold&) = delete;

    bool interrupted() const;
    // Removes every temporary file and ends the process by the signal.
    [[noreturn]] void end();
    // Every file is in place.
    void placed();

private:
    bool m_placed = false;
};

// Told of a signal that came while files were put in place, every one of
// which got there: the files stay, and the program says what the signal
// means. Called on the thread that released the hold, once it is released;
// it must not throw.
using SignalAfterPlacedListener = std::function<void(int sig)>;

// From now on SIGTERM, SIGINT and SIGHUP (those not ignored when the program
// started) remove every temporary file, then end the process by the same
// signal, unless a hold meets them (above); a file-size limit fails a write
// instead of ending the process. Called once, by the program's entry.
void removeTemporaryFilesOnSignals(SignalAfterPlacedListener afterPlaced);

// From now on a signal ends the process with Status, once every temporary
// file is removed, instead of by the signal: the program has come to its
// result, and only its way out is left.
void endSignalsWithStatus(int status);

// While one lives, files put in place under a hold bring the run to its
// result at that moment, with no gap for a signal to fall in: from then on
// a signal ends the process with what Result gives then (a status, or -1
// for the signal itself), once every temporary file is removed. Result is
// called on the thread that puts the files in place; it must not throw.
class ResultOncePlaced {
public:
    explicit ResultOncePlaced(std::function<int()> result);
    ~ResultOncePlaced();
    ResultOncePlaced(const ResultOncePlaced&) = delete;
    ResultOncePlaced& operator=(const ResultOncePlaced&) = delete;
};

}  // namespace platform
