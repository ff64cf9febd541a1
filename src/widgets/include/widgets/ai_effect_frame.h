// atelier::AiEffectFrame: the three AI-effect check boxes ("Huelift",
// "Remove Grain", "Super Night") that the export dialogs and batch pages place
// beside their "AI Effects:" label. The frame only shows the boxes and reports
// clicks; each dialog decides which boxes apply, reads their states and writes
// them into its export settings. GUI thread only.
#pragma once

#include <QFrame>
#include <memory>

namespace Ui {
class AiEffectFrame;
}

namespace atelier {

class AiEffectFrame : public QFrame {
  Q_OBJECT

 public:
  explicit AiEffectFrame(QWidget* parent = nullptr);
  ~AiEffectFrame() override;

  void hideHuelift();
  void hideRemoveGrain();
  void hideSuperNight();
  void showHuelift();
  void showRemoveGrain();
  void showSuperNight();
  bool isHueliftChecked() const;
  bool isRemoveGrainChecked() const;
  bool isSuperNightChecked() const;
  // Checks a box (visible or not) without a signal; only the user unchecks.
  void checkHuelift();
  void checkRemoveGrain();
  void checkSuperNight();
  // True when none of the boxes would be visible with the frame shown, so the
  // whole row can be hidden.
  bool allEffectsHidden() const;

 signals:
  // After any box changed its state by a click; listeners read all three.
  void itemClicked();

 private:
  std::unique_ptr<Ui::AiEffectFrame> ui_;
};

}  // namespace atelier
