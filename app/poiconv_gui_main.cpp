// poiconv-gui: the window. Started with an input and an output name it converts
// at once and ends.
#include <QApplication>

#include "io/output_file.h"
#include "window/about.h"
#include "window/form_font.h"
#include "window/main.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  LoadFormFonts();
  RemoveTemporaryOutputsOnSignals();
  Tabout_form about_form;
  TForm1 Form1(&about_form);
  Form1.show();
  const int status = application.exec();
  return status != 0 ? status : Form1.ExitStatus();
}
