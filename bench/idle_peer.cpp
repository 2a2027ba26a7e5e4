// An idle Qt Widgets window for the idle figures (bench/idle_figures.sh): a
// main window with a few tabs of labels, buttons and a text view, started
// the same way as the program and measured beside it.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Idle peer");
  auto* tabs = new QTabWidget(&window);
  for (const char* name : {"Home", "Course", "Drills", "Settings"}) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QString("The %1 page").arg(name)));
    auto* text = new QTextBrowser;
    text->setHtml(QString("<h2>%1</h2><p>Nothing happens here until you click.</p>").arg(name));
    layout->addWidget(text);
    layout->addWidget(new QPushButton("Start"));
    tabs->addTab(page, name);
  }
  window.setCentralWidget(tabs);
  window.resize(1200, 800);
  window.show();
  return app.exec();
}
