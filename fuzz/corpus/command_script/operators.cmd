del "c:\Program Files\Orvelant\app" & del "c:\Program Files\Orvelant" | more
