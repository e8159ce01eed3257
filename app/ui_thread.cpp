#include "app/ui_thread.h"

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
  gate.context = new QObject;
  gate.open = true;
}

UiHandOverScope::~UiHandOverScope() {
  Gate& gate = TheGate();
  QObject* context = nullptr;
  {
    std::lock_guard lock(gate.mutex);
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

void PostToUiThread(std::function<void()> job) {
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  if (!gate.open) return;
  const quint64 generation = gate.generation;
  QMetaObject::invokeMethod(
      gate.context,
      [job = std::move(job), generation, &gate] {
        if (IsCurrent(gate, generation)) job();
      },
      Qt::QueuedConnection);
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

QMessageBox::StandardButton ShowMessage(QPointer<QWidget> parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton whenClosed, const QString& caption) {
  QMessageBox::StandardButton answer = whenClosed;
  RunOnUiThread([&] {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption, body, buttons,
                    parent.data());
    answer = static_cast<QMessageBox::StandardButton>(box.exec());
  });
  return answer;
}

}  // namespace pylondex
