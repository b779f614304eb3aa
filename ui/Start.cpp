// Start: the start window, TForm4, the application's main window.

#include "Start.hpp"

#include "InverseForm.hpp"
#include "Unit1.hpp"

using namespace forms;

// The two buttons open the conversion windows through the globals Form1 and Form3, so both windows
// must be constructed before either button is clicked; the constructor publishes this window the
// same way, as Form4.
TForm4* Form4 = nullptr;

TForm4::TForm4() : TForm("Перевод координат", 219, 128) {
  Form4 = this;
  Button1 = new TButton(this, 8, 8, 193, 25, "Географические в прямоугольные");
  Button2 = new TButton(this, 8, 40, 193, 25, "Прямоугольные в геграфические");
  BitBtn1 = new TBitBtn(this, 64, 72, 75, 25);
  SetTabOrder({Button1, Button2, BitBtn1});
  OnClick(Button1, this, &TForm4::Button1Click);
  OnClick(Button2, this, &TForm4::Button2Click);
}

void TForm4::Button1Click() { Form1->Show(); }

void TForm4::Button2Click() { Form3->Show(); }
