#pragma once
// Small drawn controls of the monitor's windows: the picture view, the gear button and the busy
// indicator. No external artwork.
#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace vantrel {

// Shows a picture at its own size, centred; what does not fit is cut off.
class TImageView : public QWidget {
  Q_OBJECT
 public:
  explicit TImageView(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetPicture(const QPixmap& p);
  const QPixmap& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap FPicture;
};

// A white gear on a transparent ground; a click is a normal button click.
class TGearButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TGearButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A ring of dots turning while the control is visible.
class TBusyIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit TBusyIndicator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QTimer FTimer;
  int FStep = 0;
};

}  // namespace vantrel
