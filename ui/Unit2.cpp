// Unit2: the About window, TForm2.

#include "Unit2.hpp"

using namespace forms;

TForm2* Form2 = nullptr;

namespace {
constexpr int kClientWidth = 183;

// A label that keeps its top and stands centred across the window.
TLabel* CentredLabel(TForm* form, int top, const QString& caption) {
  auto* label = new TLabel(form, 0, top, caption);
  label->move((kClientWidth - label->width()) / 2, top);
  return label;
}
}  // namespace

TForm2::TForm2() : TForm("О программе", kClientWidth, 113, TBorderStyle::bsSingle) {
  Form2 = this;
  Label1 = CentredLabel(this, 16, "Эллипсоид Красовского");
  Label2 = CentredLabel(this, 36, "gkcoord");
  Label3 = CentredLabel(this, 56, "версия 1.0.0");
  Label4 = CentredLabel(this, 80, "© 2026");
}
