#pragma once

// One camera picture that loads itself from its address the first time it is shown: a circular
// progress indicator while it loads (the loaded fraction when the length is known), the picture
// scaled down to the width available once loaded, nothing if it fails. Pictures are decoded off
// the GUI thread, and one of more scans than a real picture has fails unread.

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class CameraPicture final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraPicture)

public:
    enum class State { waiting, loading, loaded, failed };

    explicit CameraPicture(QString address, QWidget* parent = nullptr);

    [[nodiscard]] const QString& address() const { return mAddress; }
    [[nodiscard]] State state() const { return mState; }
    // The loaded fraction while loading, when the server said the length.
    [[nodiscard]] std::optional<double> fraction() const { return mFraction; }
    [[nodiscard]] const QImage& picture() const { return mPicture; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

signals:
    void stateChanged(State state);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void startLoading();
    void pictureFailed();
    void setState(State state);

    QString mAddress;
    State mState = State::waiting;
    std::optional<double> mFraction;
    QImage mPicture;
    int mSpinTimer = 0;
    int mSpinAngle = 0;
};
