/*
 * Reduces a run of answers and failures to its turning points; from the Unknown start, a failure
 * gives Unreachable but an answer gives None.
 */
#include "live/availability.h"

namespace Live {

Availability::Event Availability::Answered()
{
    const bool wasDown = m_state == State::Down;
    m_state = State::Up;
    return wasDown ? Event::Back : Event::None;
}

Availability::Event Availability::Failed()
{
    const bool wasDown = m_state == State::Down;
    m_state = State::Down;
    return wasDown ? Event::None : Event::Unreachable;
}

} // namespace Live
