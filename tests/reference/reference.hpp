// Independent exact references (rational arithmetic) that the fast code is checked against.
#pragma once
