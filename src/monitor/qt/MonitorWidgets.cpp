#include "monitor/qt/MonitorWidgets.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

void TImageView::SetPicture(const QPixmap& p) {
  FPicture = p;
  update();
}

void TImageView::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  painter.setClipRect(rect());
  const QSize s = FPicture.deviceIndependentSize().toSize();
  painter.drawPixmap((width() - s.width()) / 2, (height() - s.height()) / 2, FPicture);
}

TGearButton::TGearButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("Settings"));
}

void TGearButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height()) - 4.0;
  const QPointF c(width() / 2.0, height() / 2.0);
  const double outer = side / 2.0, inner = outer * 0.72, hole = outer * 0.32;
  const int teeth = 8;
  QPainterPath gear;
  for (int i = 0; i < teeth * 4; ++i) {
    // Each tooth: two points on the outer radius, two on the inner one.
    const double a = (i / double(teeth * 4)) * 2 * M_PI;
    const double r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) gear.moveTo(pt);
    else gear.lineTo(pt);
  }
  gear.closeSubpath();
  QPainterPath centre;
  centre.addEllipse(c, hole, hole);
  p.fillPath(gear.subtracted(centre), isDown() ? QColor(0xDD, 0xDD, 0xDD) : Qt::white);
}

TBusyIndicator::TBusyIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  FTimer.setInterval(80);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FStep = (FStep + 1) % 12;
    update();
  });
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double r = std::min(width(), height()) * 0.35, dot = std::min(width(), height()) * 0.06;
  for (int i = 0; i < 12; ++i) {
    const double a = i * 2 * M_PI / 12;
    QColor col(0x30, 0x30, 0x30);
    col.setAlphaF(0.15 + 0.85 * (((i - FStep + 12) % 12) / 11.0));
    p.setBrush(col);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a)), dot, dot);
  }
}

void TBusyIndicator::showEvent(QShowEvent*) { FTimer.start(); }
void TBusyIndicator::hideEvent(QHideEvent*) { FTimer.stop(); }

}  // namespace vantrel
