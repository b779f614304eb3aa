// InverseForm: the inverse conversion window, TForm3.
#pragma once
// The inverse conversion window: Gauss-Krueger X and Y in, latitude and
// longitude into the result log; a 3-degree zone about a typed meridian.

#include "forms.hpp"

class TForm3 : public forms::TForm {
 public:
  TForm3();

  forms::TLabel* Label1;
  forms::TLabel* Label2;
  forms::TEdit* Edit1;
  forms::TEdit* Edit2;
  forms::TButton* Button1;
  forms::TMemo* Memo1;
  forms::TMainMenu* MainMenu1;
  QAction* N1;
  QAction* N2;
  forms::TSaveDialog SaveDialog1;
  forms::TCheckBox* CheckBox1;
  forms::TLabel* Label3;
  forms::TEdit* Edit3;

  void Button1Click();
  void FormCreate();
  void N2Click();
  void CheckBox1Click();
};

extern TForm3* Form3;
