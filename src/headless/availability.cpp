/*
 * Reduces successes and failures to changes: repeated failures report Unreachable once, and the
 * next success reports Back.
 */
#include "headless/availability.h"

namespace Headless {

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

} // namespace Headless
