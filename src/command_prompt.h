// The Alt+F5 prompt and saving the content snapshot.
#pragma once
