#include "monitor/qt/VantrelDesktopMonitorForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QPauseAnimation>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include "core/monitor/MonitorDialogRules.h"
#include "core/monitor/MonitorErrors.h"
#include "core/monitor/JobProgressThreadClass.h"
#include "monitor/qt/DesktopNotification.h"
#include "monitor/qt/MonitorWidgets.h"
#include "monitor/qt/SettingsForm.h"

namespace vantrel {

TfrmVantrelDesktopMonitor::TfrmVantrelDesktopMonitor(TMonitorContext context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), FContext(std::move(context)) {
  setObjectName(QStringLiteral("frmVantrelDesktopMonitor"));
  FormCreate();
}

TfrmVantrelDesktopMonitor::~TfrmVantrelDesktopMonitor() {
  FGate.Close();
  FClientModule1.reset();
}

void TfrmVantrelDesktopMonitor::FormCreate() {
  setWindowTitle(QString::fromUtf8(kMonitorCaption));
  setFixedSize(kMonitorClientWidth, kMonitorClientHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(QRgb(kMonitorGroundRgb)));
  setPalette(pal);

  const QRect client(kMonitorPadding, kMonitorPadding, kMonitorClientWidth - 2 * kMonitorPadding,
                     kMonitorClientHeight - 2 * kMonitorPadding);
  FBtnMenu = new TGearButton(this);
  FBtnMenu->setObjectName(QStringLiteral("btnMenu"));
  FBtnMenu->setGeometry(client.right() + 1 - kGearWidth, client.top(), kGearWidth, client.height());
  connect(FBtnMenu, &QAbstractButton::clicked, this, &TfrmVantrelDesktopMonitor::btnMenuClick);

  FImgJobProgress = new TImageView(this);
  FImgJobProgress->setObjectName(QStringLiteral("imgJobProgress"));
  FImgJobProgress->setGeometry(client.left(), client.top(), client.width() - kGearWidth - 2, client.height());

  FLblConnectionPatience = new QLabel(QString::fromUtf8(kConnectionPatienceText), this);
  FLblConnectionPatience->setObjectName(QStringLiteral("lblConnectionPatience"));
  FLblConnectionPatience->setGeometry((kMonitorClientWidth - kPatienceWidth) / 2,
                                      (kMonitorClientHeight - kPatienceHeight) / 2, kPatienceWidth, kPatienceHeight);
  FLblConnectionPatience->setAlignment(Qt::AlignCenter);
  FLblConnectionPatience->setWordWrap(true);
  FLblConnectionPatience->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Font sizes of the design are in device-independent pixels.
  QFont f = font();
  f.setPixelSize(kMonitorFontPx);
  FLblConnectionPatience->setFont(f);
  FLblConnectionPatience->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(QRgb(kPatienceTextRgb)).name()));

  FPnlError = new QWidget(this);
  FPnlError->setObjectName(QStringLiteral("pnlError"));
  FPnlError->setAttribute(Qt::WA_TransparentForMouseEvents);
  FPnlError->setAutoFillBackground(true);
  QPalette errPal = FPnlError->palette();
  errPal.setColor(QPalette::Window, QColor(QRgb(kErrorPanelRgb)));
  FPnlError->setPalette(errPal);
  FLblErrorMsg = new QLabel(FPnlError);
  FLblErrorMsg->setObjectName(QStringLiteral("lblErrorMsg"));
  FLblErrorMsg->setFont(f);
  FLblErrorMsg->setStyleSheet(QStringLiteral("color: white;"));
  FLblErrorMsg->setWordWrap(true);
  FLblErrorMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FPnlErrorOpacity = new QGraphicsOpacityEffect(FPnlError);
  FPnlErrorOpacity->setOpacity(0);
  FPnlError->setGraphicsEffect(FPnlErrorOpacity);
  FPnlError->hide();

  FFloatAnimation1 = new QSequentialAnimationGroup(this);
  FFloatAnimation1->addAnimation(new QPauseAnimation(kErrorPanelHoldMs, FFloatAnimation1));
  auto* fade = new QPropertyAnimation(FPnlErrorOpacity, "opacity", FFloatAnimation1);
  fade->setStartValue(kErrorPanelOpacity);
  fade->setEndValue(0.0);
  fade->setDuration(kErrorPanelFadeMs);
  FFloatAnimation1->addAnimation(fade);

  FLblJobStrip = new QLabel(this);
  FLblJobStrip->setObjectName(QStringLiteral("lblJobStrip"));
  FLblJobStrip->setGeometry(kMonitorPadding, kMonitorClientHeight, kMonitorClientWidth - 2 * kMonitorPadding,
                            kJobStripHeight);
  FLblJobStrip->setFont(f);
  FLblJobStrip->setStyleSheet(QStringLiteral("color: white;"));
  FLblJobStrip->hide();

  FClientModule1 = std::make_unique<TSharedClientModule>(FContext.Factory);
  FPoll.SetAskJobState(true);

  FTmrJobProgress = new QTimer(this);
  FTmrJobProgress->setObjectName(QStringLiteral("tmrJobProgress"));
  FTmrJobProgress->setInterval(kInitialPollIntervalMs);
  connect(FTmrJobProgress, &QTimer::timeout, this, &TfrmVantrelDesktopMonitor::tmrJobProgressTimer);
  FTmrJobProgress->start();
}

IMonitorConnection* TfrmVantrelDesktopMonitor::ClientModule1() const {
  return FClientModule1 ? FClientModule1->Get() : nullptr;
}

void TfrmVantrelDesktopMonitor::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!FPlace.Loaded()) Guarded([this] { FormShow(); });
}

void TfrmVantrelDesktopMonitor::FormShow() {
  FPlace.Restore(FContext.Settings, {x(), y()}, [this](TWindowPoint p) { move(p.X, p.Y); });
}

void TfrmVantrelDesktopMonitor::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  Guarded([this] { FPlace.Moved(FContext.Settings, {x(), y()}); });
}

void TfrmVantrelDesktopMonitor::closeEvent(QCloseEvent* e) {
  FTmrJobProgress->stop();
  if (FClientModule1) FClientModule1->Release();
  QWidget::closeEvent(e);
  emit Closed();
}

void TfrmVantrelDesktopMonitor::SetRefreshInterval(int seconds) {
  FTmrJobProgress->stop();
  FTmrJobProgress->setInterval(PollIntervalMs(seconds));
  FPoll.SetInterval(PollIntervalMs(seconds));
  FTmrJobProgress->start();
}

void TfrmVantrelDesktopMonitor::tmrJobProgressTimer() {
  Guarded([this] {
    std::optional<TJobProgressRequest> request = FPoll.Tick(Settings(), ClientModule1());
    if (!request) return;
    auto thread = std::make_shared<TJobProgressThread>(FContext.Factory, std::move(*request));
    TJobProgressThread::Start(thread, FGate, [this](TJobProgressThread& t) { JobProgressThreadTerminate(t); });
  });
}

void TfrmVantrelDesktopMonitor::JobProgressThreadTerminate(TJobProgressThread& thread) {
  const bool hasPicture = FPoll.Complete(thread.Result());
  if (hasPicture) {
    QPixmap picture;
    const auto& ms = thread.MS();
    if (picture.loadFromData(ms.data(), static_cast<uint>(ms.size()))) {
      FImgJobProgress->SetPicture(picture);
      FImgJobProgress->repaint();
      FLblConnectionPatience->hide();
      emit PictureShown();
    }
  }
  if (std::exception_ptr refused = FPoll.RefusedPicture()) Guarded([&] { std::rethrow_exception(refused); });
  ShowJobStrip();
  if (std::exception_ptr lost = FPoll.LostServer()) {
    Guarded([&] { std::rethrow_exception(lost); });
    // The panel stays while the server stays away.
    FFloatAnimation1->stop();
  } else if (FPoll.Recovered() && FPnlError->isVisible()) {
    // The server answers again: the held panel fades now.
    FFloatAnimation1->stop();
    FFloatAnimation1->start();
    FFloatAnimation1->setCurrentTime(kErrorPanelHoldMs);
  }
  emit FetchCompleted();
}

// The window grows by the line while the server tells the job's state; a server that does not
// leaves the window as it always was.
void TfrmVantrelDesktopMonitor::ShowJobStrip() {
  const TJobStrip& strip = FPoll.JobStrip();
  const bool shown = !strip.State.empty();
  FLblJobStrip->setText(QString::fromStdString(strip.Text));
  FLblJobStrip->setVisible(shown);
  setFixedSize(kMonitorClientWidth, kMonitorClientHeight + (shown ? kJobStripHeight : 0));
  const TJobAlert alert = FPoll.Alert();
  if (alert == TJobAlert::None) return;
  if (Settings().JobNotifications())
    ShowDesktopNotification(QString::fromStdString(JobAlertTitle(alert)), QString::fromStdString(strip.Text));
  if (Settings().JobSound()) QApplication::beep();
}

void TfrmVantrelDesktopMonitor::btnMenuClick() {
  Guarded([this] { TfrmMonitorSettings::PrepareForm(this); });
}

void TfrmVantrelDesktopMonitor::DisplayMessage(const QString& msg) {
  FPnlError->setGeometry(kMonitorPadding, kMonitorPadding, kMonitorClientWidth - 2 * kMonitorPadding,
                         kMonitorClientHeight - 2 * kMonitorPadding);
  FLblErrorMsg->setGeometry(2, 0, FPnlError->width() - 4, FPnlError->height());
  // The text in the largest type in which it fits the panel, shortened when none does.
  const QRect area = FLblErrorMsg->contentsRect();
  const TPanelText shown = FitPanelText(msg.toStdString(), [&](const std::string& text, int px) {
    QFont f = FLblErrorMsg->font();
    f.setPixelSize(px);
    const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, area.width(), 10 * area.height()), Qt::TextWordWrap,
                                                    QString::fromStdString(text));
    return need.width() <= area.width() && need.height() <= area.height();
  });
  QFont f = FLblErrorMsg->font();
  f.setPixelSize(shown.FontPx);
  FLblErrorMsg->setFont(f);
  FLblErrorMsg->setText(QString::fromStdString(shown.Text));
  FPnlError->show();
  FPnlError->raise();
  FPnlErrorOpacity->setOpacity(kErrorPanelOpacity);
  FPnlError->repaint();
  FFloatAnimation1->stop();
  FFloatAnimation1->start();
}

void TfrmVantrelDesktopMonitor::ApplicationException(const std::exception& e) {
  TMonitorErrorReport report = DescribeMonitorError(e);
  if (report.Reconnect && ClientModule1()) FClientModule1->Recreate();
  if (report.Show) DisplayMessage(QString::fromStdString(report.Text));
}

void TfrmVantrelDesktopMonitor::Guarded(const std::function<void()>& handler) {
  RunGuarded(handler, [this](const std::exception& e) { ApplicationException(e); });
}

}  // namespace vantrel
