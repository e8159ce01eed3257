/*
 * Builds the main window's top strip: logo and product name on the leading side, then a stretch
 * pushing the status, help, settings and commands buttons to the trailing side. Button clicks
 * become the widget's own signals. The status button's signal is filtered by the stored protection
 * flag, which SetProtectionState keeps together with that button's icon and text. The commands
 * button starts hidden, and ShowCommands toggles it.
 */
#include "app/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

// Makes a flat tool button with text beside a square icon of iconSide pixels and a hand cursor.
// Callers change the style afterwards where they want the icon only.
QToolButton* BarButton(QWidget* parent, const QString& name, const QString& text, const QIcon& icon, int iconSide) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setIcon(icon);
  button->setIconSize(QSize(iconSide, iconSide));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}
}  // namespace

CTopChildDlg::CTopChildDlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TopBar"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(look::DialogUnitsY(50));

  auto* logo = new QLabel(this);
  logo->setPixmap(LoadPixmap(image::kApplication, QSize(44, 44), devicePixelRatioF()));
  auto* name = new QLabel(LoadString(text::kProductName), this);
  name->setObjectName(QStringLiteral("ProductName"));
  // The name is Latin text: it keeps its own direction inside the right-to-left bar.
  name->setLayoutDirection(Qt::LeftToRight);

  // Empty text and icon here: SetProtectionState(true) at the end of the constructor fills them.
  status_ = BarButton(this, QStringLiteral("StatusButton"), QString(), QIcon(), 32);
  help_ = BarButton(this, QStringLiteral("HelpButton"), LoadString(text::kHelp), LoadImage(image::kHelp), 22);
  settings_ = BarButton(this, QStringLiteral("SettingsButton"), LoadString(text::kSettings), LoadImage(image::kSettings), 22);
  connect(status_, &QToolButton::clicked, this, &CTopChildDlg::OnStatusClicked);
  connect(help_, &QToolButton::clicked, this, &CTopChildDlg::HelpRequested);
  connect(settings_, &QToolButton::clicked, this, &CTopChildDlg::SettingsRequested);
  // An icon alone: with its text the bar would grow wider than the window.
  commands_ = BarButton(this, QStringLiteral("CommandsButton"), QString(), LoadImage(image::kTrayCommands), 22);
  commands_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  commands_->setAccessibleName(LoadString(text::kTrayCommands));
  commands_->setToolTip(LoadString(text::kTrayCommands));
  // F10 opens the commands as it opens a menu bar's first menu.
  commands_->setShortcut(Qt::Key_F10);
  connect(commands_, &QToolButton::clicked, this, &CTopChildDlg::CommandsRequested);
  commands_->hide();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), 0, look::DialogUnitsX(8), 0);
  layout->setSpacing(look::DialogUnitsX(4));
  layout->addWidget(logo);
  layout->addWidget(name);
  layout->addStretch(1);
  layout->addWidget(status_);
  layout->addSpacing(look::DialogUnitsX(12));
  layout->addWidget(help_);
  layout->addWidget(settings_);
  layout->addWidget(commands_);

  SetProtectionState(true);
}

void CTopChildDlg::SetProtectionState(bool safe) {
  protected_ = safe;
  QIcon icon;
  if (safe) {
    // The hot image shows while the pointer is over the button.
    icon.addPixmap(LoadPixmap(image::kProtected, status_->iconSize(), devicePixelRatioF()), QIcon::Normal);
    icon.addPixmap(LoadPixmap(image::kProtectedHot, status_->iconSize(), devicePixelRatioF()), QIcon::Active);
  } else {
    // The threat state uses a single image, with no separate hover image.
    icon = LoadImage(image::kThreat);
  }
  status_->setIcon(icon);
  status_->setText(LoadString(safe ? text::kProtected : text::kDeleteTheThreats));
  update();
}

void CTopChildDlg::ShowCommands(bool shown) { commands_->setVisible(shown); }

void CTopChildDlg::OnStatusClicked() {
  // In the protected state a click does nothing; only with threats left does it ask for the shield
  // page.
  if (!protected_) emit ShieldPageRequested();
}

}  // namespace pylondex
