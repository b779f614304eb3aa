// Unit1: the forward conversion window, TForm1.
#pragma once
// The forward conversion window: a geographic point in, Gauss-Krueger X and
// Y into the result log.

#include "forms.hpp"

class TForm1 : public forms::TForm {
 public:
  TForm1();

  forms::TLabel* Label1;
  forms::TLabel* Label2;
  forms::TLabel* Label3;
  forms::TLabel* Label4;
  forms::TEdit* Edit1;
  forms::TEdit* Edit2;
  forms::TEdit* Edit3;
  forms::TLabel* Label5;
  forms::TEdit* Edit4;
  forms::TEdit* Edit5;
  forms::TEdit* Edit6;
  forms::TButton* Button1;
  forms::TLabel* Label7;
  forms::TEdit* Edit7;
  forms::TMemo* Memo1;
  forms::TSaveDialog SaveDialog1;
  forms::TMainMenu* MainMenu1;
  QAction* N1;
  QAction* N2;
  QAction* N3;
  forms::TComboBox* ComboBox1;
  forms::TLabel* Label6;

  void Button1Click();
  void FormCreate();
  void N2Click();
  void N3Click();
};

extern TForm1* Form1;
