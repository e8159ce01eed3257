#include "platform/ui/ui_thread.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace pylondex {

namespace {

// The state of the hand-over. `generation` changes at every close, so a job queued before a close
// never runs after a later open.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  QObject* context = nullptr;  // lives on the window's thread; its queued jobs die with it
  quint64 generation = 0;
  bool open = false;
  int scopes = 0;  // scopes inside the outermost one change nothing
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

bool IsCurrent(Gate& gate, quint64 generation) {
  std::lock_guard lock(gate.mutex);
  return gate.open && gate.generation == generation;
}

}  // namespace

UiHandOverScope::UiHandOverScope() {
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  if (gate.scopes++ > 0) return;
  gate.context = new QObject;
  gate.open = true;
}

UiHandOverScope::~UiHandOverScope() {
  Gate& gate = TheGate();
  QObject* context = nullptr;
  {
    std::lock_guard lock(gate.mutex);
    if (--gate.scopes > 0) return;
    gate.open = false;
    ++gate.generation;
    context = gate.context;
    gate.context = nullptr;
  }
  gate.changed.notify_all();
  delete context;  // drops the jobs still queued
}

bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool PostToUiThread(std::function<void()> job) {
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  if (!gate.open) return false;
  const quint64 generation = gate.generation;
  QMetaObject::invokeMethod(
      gate.context,
      [job = std::move(job), generation, &gate] {
        if (IsCurrent(gate, generation)) job();
      },
      Qt::QueuedConnection);
  return true;
}

bool RunOnUiThread(const std::function<void()>& job) {
  if (OnUiThread()) {
    job();
    return true;
  }
  Gate& gate = TheGate();
  auto done = std::make_shared<bool>(false);  // guarded by gate.mutex
  std::unique_lock lock(gate.mutex);
  if (!gate.open) return false;
  const quint64 generation = gate.generation;
  // The job runs only while this worker still waits: the hand-over closes on the window's thread,
  // never while the job runs there, and the worker waits until the job ran or the hand-over closed.
  QMetaObject::invokeMethod(
      gate.context,
      [&job, done, generation, &gate] {
        if (!IsCurrent(gate, generation)) return;
        job();
        {
          std::lock_guard doneLock(gate.mutex);
          *done = true;
        }
        gate.changed.notify_all();
      },
      Qt::QueuedConnection);
  gate.changed.wait(lock, [&] { return *done || !gate.open || gate.generation != generation; });
  return *done;
}

namespace {

QMessageBox* MakeMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                            QMessageBox::StandardButtons buttons, const QString& caption) {
  QString body = text;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* box = new QMessageBox(icon, caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption, body,
                              buttons, parent);
  // Messages name files from the drives: a name that looks like markup is shown as it is.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (!parent) box->setWindowModality(Qt::ApplicationModal);
  return box;
}

QMessageBox::StandardButton AnswerOf(QMessageBox& box, int result) {
  QAbstractButton* clicked = box.clickedButton();
  return clicked ? box.standardButton(clicked) : static_cast<QMessageBox::StandardButton>(result);
}

}  // namespace

void OpenMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                 std::function<void(QMessageBox::StandardButton)> onAnswer, const QString& caption) {
  QMessageBox* box = MakeMessageBox(parent, text, icon, buttons, caption);
  QObject::connect(box, &QMessageBox::finished, box, [box, onAnswer = std::move(onAnswer)](int result) {
    if (onAnswer) onAnswer(AnswerOf(*box, result));
  });
  box->open();
}

QMessageBox::StandardButton ShowMessage(QPointer<QWidget> parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton whenClosed, const QString& caption) {
  if (OnUiThread()) {
    QMessageBox* box = MakeMessageBox(parent.data(), text, icon, buttons, caption);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
    delete box;
    return answer;
  }
  // The box opens without a loop of its own; this worker waits for its answer, or for the close
  // of the hand-over, which also takes the box away.
  Gate& gate = TheGate();
  struct Answer {
    bool given = false;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
  };
  auto answer = std::make_shared<Answer>();  // guarded by gate.mutex
  quint64 generation = 0;
  {
    std::lock_guard lock(gate.mutex);
    generation = gate.generation;
  }
  const bool opened = RunOnUiThread([&] {
    QMessageBox* box = MakeMessageBox(parent.data(), text, icon, buttons, caption);
    QObject* context = nullptr;
    {
      std::lock_guard lock(gate.mutex);
      context = gate.context;
    }
    // The box goes with the hand-over's context when the windows close.
    QObject::connect(context, &QObject::destroyed, box, [box] { delete box; });
    QObject::connect(box, &QMessageBox::finished, box, [box, answer, &gate](int result) {
      {
        std::lock_guard lock(gate.mutex);
        answer->given = true;
        answer->button = AnswerOf(*box, result);
      }
      gate.changed.notify_all();
    });
    box->open();
  });
  if (!opened) return whenClosed;
  std::unique_lock lock(gate.mutex);
  gate.changed.wait(lock, [&] { return answer->given || !gate.open || gate.generation != generation; });
  return answer->given ? answer->button : whenClosed;
}

}  // namespace pylondex
