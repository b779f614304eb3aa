// Unit2: the About window, TForm2.
#pragma once
// The About window: four lines of credits.

#include "forms.hpp"

class TForm2 : public forms::TForm {
 public:
  TForm2();

  forms::TLabel* Label1;
  forms::TLabel* Label2;
  forms::TLabel* Label3;
  forms::TLabel* Label4;
};

extern TForm2* Form2;
