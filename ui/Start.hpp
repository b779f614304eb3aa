// Start: the start window, TForm4, the application's main window.
#pragma once
// The start window, the application's main window: the two directions of
// conversion and Close, which ends the application.

#include "forms.hpp"

class TForm4 : public forms::TForm {
 public:
  TForm4();

  forms::TButton* Button1;
  forms::TButton* Button2;
  forms::TBitBtn* BitBtn1;

  void Button1Click();
  void Button2Click();
};

extern TForm4* Form4;
