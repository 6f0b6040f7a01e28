#pragma once
// Blocking HTTP requests for the user-interface thread: the caller waits in a local event loop
// that repaints but takes no input, and never longer than the time-out. One request at a time;
// a new one replaces the previous.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace 网页 {

// The body decoded from code page 936; "" when there is none; "无法创建连接" or "无法连接服务器"
// when the request could not be made.
QString 读取网页(const QString &address);
// The status line and headers separated by "▲", or one of the two failure texts.
QString 读取网页头(const QString &address);
// A header of the open request: CONTENT-LENGTH ("500" when missing), CONTENT-TYPE, DATE,
// LAST-MODIFIED, SERVER, or "" for the whole header text; "0" otherwise or when nothing is open.
QString 取头信息(const QString &name);
void 设置网址(const QString &address);
void 设置保存文件(const QString &path);
// Opens the request for the address set and leaves it open.
void 打开网址();
// Copies the body of the open request into the target file; processes window events between
// pieces, and 关闭连接 from one of them stops it. The file appears only when the whole body came.
long 下载到文件();
void 关闭连接();

// Whether a request is open.
bool 忙();
// The raw header text: lines separated by NUL characters, at most 1024 characters.
QString 头文本();
// Overrides the time-out of the settings; 0 restores it.
void 设置超时(int milliseconds);
int 超时();
// The longest a whole download may take (下载到文件, the download control, fetch): a server
// that trickles its data cannot keep it going for ever. 0 restores the setting.
void 设置下载时限(int milliseconds);
int 下载时限();
// The largest body 读取网页 takes in, whatever Content-Length says.
inline constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

inline const QString kCannotCreate = QStringLiteral("无法创建连接");
inline const QString kCannotConnect = QStringLiteral("无法连接服务器");

} // namespace 网页

namespace qjb::online {

// A whole body fetched apart from the module's one request, for the updater: redirects
// followed, only a 2xx answer whose body arrived complete counts. With a sink the body is
// written there, else returned. The time-out counts from the last data that came; the deadline
// (0: 下载时限) bounds the whole request.
struct FetchResult {
    bool ok = false;
    QByteArray body;
    QString why; // a short reason when not ok
};
FetchResult fetch(const QString &address, qint64 maxBytes, QIODevice *sink = nullptr, int timeoutMs = 0,
                  int deadlineMs = 0);
inline const QString kDeadlinePassed = QStringLiteral("下载超过了时限");

} // namespace qjb::online
