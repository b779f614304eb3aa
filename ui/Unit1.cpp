// Unit1: the forward conversion window, TForm1.

#include "Unit1.hpp"

#include "ResultLog.hpp"
#include "Unit2.hpp"
#include "conversion.hpp"

using namespace forms;

// Each calculation passes the raw text of the eight inputs and the counter in Tag to
// gk::ForwardConversion, then appends the returned lines to Memo1. The button and the first menu
// item share one handler, so both advance the same counter. Saving hands Memo1 to ui::SaveLog, and
// the third menu item needs Form2 to be constructed already.
TForm1* Form1 = nullptr;

TForm1::TForm1()
    : TForm("Прямоугольные по геодезическим", 319, 346, TBorderStyle::bsSizeable, true),
      SaveDialog1(this, "Перевод.txt", "Текст|*.txt|Word|*.doc|Все файлы|*.*") {
  Form1 = this;
  Label1 = new TLabel(this, 0, 32, "Широта");
  Label2 = new TLabel(this, 48, 8, "град");
  Label3 = new TLabel(this, 88, 8, "мин");
  Label4 = new TLabel(this, 136, 8, "сек");
  Edit1 = new TEdit(this, 48, 24, 33, 21, "51");
  Edit2 = new TEdit(this, 88, 24, 25, 21, "38");
  Edit3 = new TEdit(this, 120, 24, 49, 21, "43,9023");
  Label5 = new TLabel(this, 0, 56, "Долгота");
  Edit4 = new TEdit(this, 48, 48, 33, 21, "24");
  Edit5 = new TEdit(this, 88, 48, 25, 21, "02");
  Edit6 = new TEdit(this, 120, 48, 49, 21, "13,1360");
  Button1 = new TButton(this, 8, 80, 73, 25, "Вычислить");
  Label7 = new TLabel(this, 176, 56, "Осевой меридиан");
  Edit7 = new TEdit(this, 272, 48, 33, 21, "21");
  Memo1 = new TMemo(this, 0, 112, 305, 185);
  MainMenu1 = Menu();
  N1 = MainMenu1->AddItem("Вычислить");
  N2 = MainMenu1->AddItem("Сохранить");
  N3 = MainMenu1->AddItem("О программе");
  ComboBox1 = new TComboBox(this, 256, 24, 41, 21, "6", {"6", "3"});
  Label6 = new TLabel(this, 200, 32, "Тип зоны");
  SetTabOrder({Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Button1, Edit7, Memo1, ComboBox1});

  OnClick(Button1, this, &TForm1::Button1Click);
  OnClick(N1, this, &TForm1::Button1Click);
  OnClick(N2, this, &TForm1::N2Click);
  OnClick(N3, this, &TForm1::N3Click);
  RunCommand([this] { FormCreate(); });
}

// The first calculation passes this 1 on; Button1Click raises it afterwards.
void TForm1::FormCreate() { Tag = 1; }

void TForm1::Button1Click() {
  // Values bind by position: latitude, longitude, axial meridian, zone type. Nothing is parsed
  // here, so "43,9023" keeps its decimal comma.
  const gk::ForwardFieldTexts fields{Edit1->Text().toStdString(), Edit2->Text().toStdString(),
                                     Edit3->Text().toStdString(), Edit4->Text().toStdString(),
                                     Edit5->Text().toStdString(), Edit6->Text().toStdString(),
                                     Edit7->Text().toStdString(), ComboBox1->Text().toStdString()};
  ui::AppendLines(Memo1, gk::ForwardConversion(fields, Tag));
  // Reached only if the conversion and the append did not throw, so a failed run leaves the number
  // unchanged. Adding as unsigned avoids signed overflow: 2147483647 wraps to -2147483648.
  Tag = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tag) + 1u);
}

void TForm1::N2Click() { ui::SaveLog(SaveDialog1, Memo1); }

void TForm1::N3Click() { Form2->Show(); }
