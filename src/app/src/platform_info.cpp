// The platform facts and their one-time post.
#include "app/platform_info.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

#include "llog/llog.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"
#include "utilities/app_version.h"
#include "utilities/helpers.h"
#include "utilities/system_tool.h"

namespace atelier {

PlatformInfo::~PlatformInfo() {
  // The window's close handling stops a collector still waiting for its
  // reply.
  if (isRunning()) {
    quit();
    wait();
  }
}

bool PlatformInfo::shouldCollect() {
  const WorkspaceSettings& settings = WorkspaceSettings::instance();
  return settings.collectUserData() && !settings.platformDataCollected() && NetworkManager::isConfigured();
}

PlatformInfo* PlatformInfo::startIfNeeded(QObject* parent) {
  if (!shouldCollect()) return nullptr;
  auto* collector = new PlatformInfo(parent);
  collector->start(QThread::InheritPriority);
  return collector;
}

QString PlatformInfo::uniqueId() { return util::Helpers::getHostId(); }

QString PlatformInfo::osVersion() { return QString::fromStdString(SystemTool().getOSVersionString()); }

QString PlatformInfo::cpuBrand() { return QString::fromStdString(SystemTool().getCpuVendor()); }

QString PlatformInfo::cpuModel() { return QString::fromStdString(SystemTool().getCpuName()); }

QVector<QPair<QString, QString>> PlatformInfo::graphicsCards() {
  QVector<QPair<QString, QString>> cards;
  for (const SystemTool::GraphicsCard& card : SystemTool().getGraphicsCards())
    cards.append({QString::fromStdString(card.first), QString::fromStdString(card.second)});
  return cards;
}

float PlatformInfo::totalMemoryMB() { return SystemTool().getTotalMemoryMB(); }

QJsonObject PlatformInfo::buildRecord(int64_t timestampMs) {
  QJsonArray gpus;
  for (const auto& card : graphicsCards()) gpus.append(QJsonObject{{"brand", card.first}, {"model", card.second}});
  const QString model = cpuModel();
  const QJsonObject data{
      {"unique_id", uniqueId()},
      {"version", QString("%1 %2").arg(kAppTitle, kApplicationVersion)},
      {"cpu", QJsonObject{{"brand", cpuBrand()}, {"model", model}, {"description", model}}},
      {"gpu", gpus},
      {"os", QJsonObject{{"type", osType()}, {"version", osVersion()}}},
  };
  const QJsonObject record{
      {"event", "Collect Platform Info"},
      {"timestamp", static_cast<qint64>(timestampMs)},
      {"data", data},
  };
  // QJsonObject keeps its keys in ascending order, as the record wants.
  return QJsonObject{{"app", kAppTitle}, {"records", record}};
}

void PlatformInfo::run() {
  LLOG(INFO) << "start to detect platform information";
  if (!shouldCollect()) return;
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  const QByteArray json = QJsonDocument(buildRecord(now)).toJson(QJsonDocument::Compact);
  NetworkManager* network = NetworkManager::instance();
  // Connected before the post, so that no reply can come first; the handler
  // runs in this object's context (the GUI thread).
  replies_ = connect(network, &NetworkManager::requestFinished, this, &PlatformInfo::onReply);
  network->postData(QString::fromUtf8(json), this);
  exec();
  disconnect(replies_);
}

void PlatformInfo::onReply(QNetworkReply* reply) {
  if (reply == nullptr || reply->request().originatingObject() != this) return;
  if (NetworkManager::replyError(reply) != QNetworkReply::NoError) {
    LLOG(ERROR) << "error: " << NetworkManager::replyErrorString(reply).toLocal8Bit().constData();
  } else {
    const QByteArray body = reply->readAll();
    LLOG(INFO) << "response: " << NetworkManager::loggedBody(body).constData();
    WorkspaceSettings::instance().setPlatformDataCollected(true);
  }
  reply->deleteLater();
  exit(0);
}

}  // namespace atelier
