#pragma once
// The non-visual download control: several files at once in the background, completion and
// failure reported by events.

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;

// moc reads only plain names, so the events carry a plain name there and the Chinese one in C++.
#ifndef Q_MOC_RUN
#define QJB_DOWNLOAD_PROGRESS Download进行中
#define QJB_DOWNLOAD_FAILED Download出错
#define QJB_DOWNLOAD_DONE Download完成
#define QJB_DOWNLOAD_ALL_DONE Download全部完成
#define QJB_DOWNLOAD_INFO Download信息
#endif

namespace qjb::online {

class DownloadControl : public QObject
{
    Q_OBJECT
  public:
    // Status codes of one request.
    static constexpr int kRunning = 255;
    static constexpr int kAllData = 6;
    static constexpr int kFailed = 0;

    explicit DownloadControl(QObject *parent = nullptr);
    ~DownloadControl() override;

    // Starts reading 网址 into 保存的文件; options are passed through for the host's sake and
    // not used. A request that cannot be started is not listed.
    void 下载文件(const QString &网址, const QString &保存的文件, int AsyncReadOptions = 0);
    bool CancelAllDownload();

    // Element 0 of both holds nothing.
    QStringList names() const { return m_names; }
    QVector<int> states() const { return m_states; }
    static QSize size() { return {32, 32}; }

    // Parameters, by their event names: 完成字节 = doneBytes, 最大字节 = maxBytes, 保存的文件 = savedFile,
    // 信息 = info (moc cannot read Chinese parameter names).
  signals:
    void QJB_DOWNLOAD_PROGRESS(qint64 doneBytes, qint64 maxBytes, const QString &savedFile);
    void QJB_DOWNLOAD_FAILED(const QString &savedFile);
    void QJB_DOWNLOAD_DONE(qint64 maxBytes, const QString &savedFile);
    void QJB_DOWNLOAD_ALL_DONE(const QStringList &FileNotDownload);
    void QJB_DOWNLOAD_INFO(const QString &info);

  private:
    void finished(QNetworkReply *reply);

    QNetworkAccessManager *m_manager;
    QStringList m_names{QString()};
    QVector<int> m_states{0};
    QVector<QNetworkReply *> m_replies{nullptr};
};

using 下载文件控件 = DownloadControl;

} // namespace qjb::online
