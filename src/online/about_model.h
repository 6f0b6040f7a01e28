#pragma once
// The about window apart from its widgets: its texts, its two animations and the search for a
// system-information tool.

#include <QString>
#include <QStringList>

namespace qjb::online {

struct AboutTitles {
    QString caption; // empty: the window keeps its design caption
    QString title;
    QString version;
};
// From the program's command line: "Name CR 2.1" gives Name and 2.1; a line without CR keeps the
// design texts; an empty line gives the program's title and "V" + its version.
AboutTitles aboutTitles(const QString &commandLine);

// Where the data lives, as the about window tells it.
struct DataPlace {
    enum Mode {
        Portable,  // beside the program (a build or portable folder)
        Installed, // the user's data folder of an installed program
        Chosen,    // the folder QJB_APPDIR names
    };
    Mode mode = Portable;
    QString folder; // as the user writes it
};
// This run's data folder and how it was chosen.
DataPlace currentDataPlace();
// The sentence that says where the data lives, for the mode.
QString dataSentence(DataPlace::Mode mode);

// The 14 lines of the scrolling text: line 7 says where the data lives and line 8 names the
// folder; lines 12 and 13 are empty.
QStringList aboutLines(const DataPlace &place);
QString aboutNotice();
QString aboutMakerName();

// The frame animation: a frame 0..24 and a phase 0..7. tick() returns the frame to draw, or -1
// in the two pausing phases.
struct FrameAnimation {
    int frame = 0;
    int phase = 0;
    int tick();
    static constexpr int kFrames = 25;
    static constexpr int kFrameSize = 75;
    static constexpr int kFramePitch = 80;
};

// The scrolling text: a pixel offset 0..14 and a line offset 0..13. After tick(), line
// (i + line) mod 14 is printed at y = 15 i - pixel for i = 0..7.
struct TextScroll {
    int pixel = 0;
    int line = 0;
    void tick();
    static constexpr int kLines = 14;
    static constexpr int kLineHeight = 15;
    static constexpr int kVisible = 8;
};

// The animations run on from where the last about window left them.
FrameAnimation &sharedFrameAnimation();
TextScroll &sharedTextScroll();

// A system-information or system-monitor program found on the search path; empty when none.
QString findSystemInfoTool(const QStringList &searchPath = {});
inline const QString kNoSystemInfo = QStringLiteral("此时系统信息不可用");

} // namespace qjb::online
