// Whether a device answers, as the log tells it: the first failure is news
// ("unreachable"), so is the first answer after failures ("back"); a device
// that keeps failing or keeps answering is not.
#pragma once

namespace Live {

class Availability
{
public:
    enum class Event { None, Unreachable, Back };

    Event Answered();
    Event Failed();
    bool IsDown() const { return m_state == State::Down; }

private:
    enum class State { Unknown, Up, Down };
    State m_state = State::Unknown;
};

} // namespace Live
