// InverseForm: the inverse conversion window, TForm3.

#include "InverseForm.hpp"

#include "ResultLog.hpp"
#include "conversion.hpp"

using namespace forms;

// Builds the window's controls, then passes the field texts to gk::InverseConversion and appends
// the returned lines to Memo1. Tag counts the runs: FormCreate sets it to 1, and Button1Click
// hands it to the conversion before raising it. The button and the N1 menu item share that
// handler.
TForm3* Form3 = nullptr;

TForm3::TForm3()
    : TForm("Геодезические по прямоугольным", 326, 305, TBorderStyle::bsSizeable, true),
      SaveDialog1(this, "Перевод в прям.txt", "Текст|*.txt|Word|*.doc") {
  Form3 = this;
  Label1 = new TLabel(this, 8, 16, "X");
  Label2 = new TLabel(this, 8, 40, "Y");
  Edit1 = new TEdit(this, 24, 8, 73, 21, "5728374,726");
  Edit2 = new TEdit(this, 24, 32, 73, 21, "4710198,207");
  Button1 = new TButton(this, 104, 32, 65, 25, "Вычислить");
  Memo1 = new TMemo(this, 0, 64, 313, 193);
  MainMenu1 = Menu();
  N1 = MainMenu1->AddItem("Вычислить");
  N2 = MainMenu1->AddItem("Сохранить");
  CheckBox1 = new TCheckBox(this, 168, 8, 121, 17, "3-х градусная зона");
  Label3 = new TLabel(this, 176, 40, "Осевой мерид");
  // Label3 and Edit3 stay hidden until CheckBox1Click finds the box checked.
  Label3->hide();
  Edit3 = new TEdit(this, 256, 32, 33, 21, "21");
  Edit3->hide();
  SetTabOrder({Edit1, Edit2, Button1, Memo1, CheckBox1, Edit3});

  OnClick(Button1, this, &TForm3::Button1Click);
  OnClick(N1, this, &TForm3::Button1Click);
  OnClick(N2, this, &TForm3::N2Click);
  OnClick(CheckBox1, this, &TForm3::CheckBox1Click);
  RunCommand([this] { FormCreate(); });
}

void TForm3::FormCreate() { Tag = 1; }

void TForm3::Button1Click() {
  // Edit3 is read even while hidden, so its text goes along whatever the checkbox state.
  const gk::InverseFieldTexts fields{Edit1->Text().toStdString(), Edit2->Text().toStdString(),
                                     CheckBox1->Checked(), Edit3->Text().toStdString()};
  ui::AppendLines(Memo1, gk::InverseConversion(fields, Tag));
  // Adding as unsigned avoids signed overflow, which is undefined: 2147483647 wraps to
  // -2147483648. If the conversion throws, this step is skipped and the number is used again.
  Tag = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tag) + 1u);
}

void TForm3::N2Click() { ui::SaveLog(SaveDialog1, Memo1); }

void TForm3::CheckBox1Click() {
  const bool visible = CheckBox1->Checked();
  Label3->setVisible(visible);
  Edit3->setVisible(visible);
}
